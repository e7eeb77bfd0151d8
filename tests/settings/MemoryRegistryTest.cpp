// The in-memory registry the settings tests stand on.
#include <gtest/gtest.h>

#include "platform/virtual/MemoryRegistry.h"

namespace tessmirel::platform {
namespace {

TEST(MemoryRegistry, KeysOpenOnlyOnceCreatedAndHoldTheirValues) {
    MemoryRegistry registry;
    EXPECT_EQ(registry.OpenKey("Init"), nullptr);
    registry.CreateKey("Init");
    std::unique_ptr<RegistryKey> key = registry.OpenKey("Init");
    ASSERT_TRUE(key);
    EXPECT_EQ(registry.Value("Init", "Launch71"), std::nullopt);
    EXPECT_TRUE(key->SetStringValue("Launch71", "/bin/x"));
    EXPECT_TRUE(key->SetStringValue("Launch71", ""));
    EXPECT_EQ(registry.Value("Init", "Launch71"), "");
    EXPECT_EQ(registry.Value("Other", "Launch71"), std::nullopt);

    registry.FailSetValue(true);
    EXPECT_FALSE(key->SetStringValue("Launch71", "/bin/y"));
    EXPECT_EQ(registry.Value("Init", "Launch71"), "");
    EXPECT_EQ(registry.SetCount(), 3);
}

}  // namespace
}  // namespace tessmirel::platform
