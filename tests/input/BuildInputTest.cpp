// The input backend that start-up picks from the command line and the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "app/CommandLine.h"
#include "app/PlatformFactory.h"
#include "platform/linux/uinput/UinputInput.h"
#include "platform/virtual/VirtualInput.h"
#include "rfb/KeyInjector.h"

namespace tessmirel {
namespace {

CommandLine VirtualScreenWith(const std::string& input) {
    CommandLine line;
    line.home = testing::TempDir();
    line.screen = "virtual";
    line.input = input;
    return line;
}

TEST(BuildInput, TheVirtualScreenGetsTheRecorderOnItsDesktop) {
    for (const char* input : {"auto", "virtual"}) {
        std::string error;
        auto chosen = BuildPlatform(VirtualScreenWith(input), error);
        ASSERT_TRUE(chosen) << error;
        auto* recorder = dynamic_cast<platform::VirtualInput*>(chosen->platform.input.get());
        ASSERT_NE(recorder, nullptr) << "--input " << input;
        std::mutex inputLock;
        KeyInjector(*recorder, inputLock).InjectKey('K', 1);
        EXPECT_EQ(chosen->virtualDevice->TypedText(), "K") << "--input " << input;
    }
}

// Named on the command line, uinput that does not open is an error (input that vanishes unseen
// looks like a working server); only "auto" falls back to the recorder.
TEST(BuildInput, UinputNamedIsAnErrorWhenItCannotOpen) {
    std::string probeError;
    const bool uinputOpens =
        platform::UinputInput::Open(platform::UinputInput::kDefaultPath, 240, 320, probeError) !=
        nullptr;
    std::string error;
    auto chosen = BuildPlatform(VirtualScreenWith("uinput"), error);
    if (uinputOpens) {
        ASSERT_TRUE(chosen) << error;
        EXPECT_NE(dynamic_cast<platform::UinputInput*>(chosen->platform.input.get()), nullptr);
    } else {
        EXPECT_EQ(chosen, nullptr);
        EXPECT_NE(error.find("input uinput: " + probeError), std::string::npos) << error;
    }
}

TEST(BuildInput, XTestOnADisplayThatDoesNotOpenIsAnError) {
    const char* saved = std::getenv("DISPLAY");
    const std::string savedDisplay = saved ? saved : "";
    setenv("DISPLAY", ":64998", 1);
    std::string error;
    auto chosen = BuildPlatform(VirtualScreenWith("xtest"), error);
    if (saved) setenv("DISPLAY", savedDisplay.c_str(), 1);
    else unsetenv("DISPLAY");
    EXPECT_EQ(chosen, nullptr);
    EXPECT_NE(error.find(":64998"), std::string::npos) << error;
}

}  // namespace
}  // namespace tessmirel
