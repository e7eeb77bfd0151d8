// Two stores creating the key file at the same moment end up sharing one key.
#include <gtest/gtest.h>

#include <thread>

#include "platform/linux/secrets/SodiumSecretStore.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel::platform {
namespace {

TEST(SecretStoreConcurrency, SimultaneousFirstUsesAgreeOnTheKey) {
    for (int round = 0; round < 20; ++round) {
        test::TemporaryDirectory home;
        SodiumSecretStore first(home.File("keys"));
        SodiumSecretStore second(home.File("keys"));
        std::optional<std::string> sealedByFirst;
        std::optional<std::string> sealedBySecond;
        std::thread one([&] { sealedByFirst = first.Protect("one"); });
        std::thread two([&] { sealedBySecond = second.Protect("two"); });
        one.join();
        two.join();
        ASSERT_TRUE(sealedByFirst && sealedBySecond);
        EXPECT_EQ(second.Unprotect(*sealedByFirst), "one");
        EXPECT_EQ(first.Unprotect(*sealedBySecond), "two");
    }
}

}  // namespace
}  // namespace tessmirel::platform
