// A compositor without the wlroots interfaces: the screen and the input say so when asked for
// by name (the program ends with status 2), and the automatic choice passes it by.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app/PlatformFactory.h"
#include "platform/linux/wayland/WaylandInput.h"
#include "platform/linux/wayland/WaylandScreen.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/wayland/PlainCompositor.h"

namespace tessmirel::test {
namespace {

// Sets an environment variable for the test's lifetime and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class PlainCompositorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(compositor_.Start(directory_.Path())); }

    TemporaryDirectory directory_;
    PlainCompositor compositor_;
};

TEST_F(PlainCompositorTest, NamedScreenAndInputSayWhatTheCompositorLacks) {
    ScopedVariable wayland("WAYLAND_DISPLAY", compositor_.Socket().c_str());
    std::string error;
    EXPECT_FALSE(platform::WaylandScreen::Open("", error));
    EXPECT_NE(error.find("offers no screen copy (zwlr_screencopy_manager_v1)"), std::string::npos)
        << error;
    EXPECT_FALSE(platform::WaylandInput::Open("", error));
    EXPECT_NE(error.find("offers no virtual keyboard"), std::string::npos) << error;

    ChildProcess program({TESSMIREL_EXECUTABLE, "--home", directory_.Path(), "--files",
                          directory_.Path(), "--screen", "wayland", "--ui", "headless"},
                         {"DISPLAY="}, directory_.File("program.txt"));
    EXPECT_EQ(program.Wait(20000), 2);
    EXPECT_NE(ReadFile(directory_.File("program.txt")).find("offers no screen copy"),
              std::string::npos)
        << ReadFile(directory_.File("program.txt"));
}

TEST_F(PlainCompositorTest, AutomaticChoicePassesItBy) {
    ScopedVariable wayland("WAYLAND_DISPLAY", compositor_.Socket().c_str());
    ScopedVariable display("DISPLAY", nullptr);
    CommandLine line;
    line.home = directory_.Path();
    line.files = directory_.Path();
    std::string error;
    auto chosen = BuildPlatform(line, error);
    ASSERT_NE(chosen, nullptr) << error;
    EXPECT_NE(chosen->screenKind, "wayland");
}

TEST(WaylandScreenChoiceTest, NoCompositorIsAnErrorThatNamesTheSocket) {
    TemporaryDirectory directory;
    ScopedVariable wayland("WAYLAND_DISPLAY", directory.File("nobody-here").c_str());
    std::string error;
    EXPECT_FALSE(platform::WaylandScreen::Open("", error));
    EXPECT_NE(
        error.find("cannot connect to the Wayland compositor \"" + directory.File("nobody-here")),
        std::string::npos)
        << error;
}

}  // namespace
}  // namespace tessmirel::test
