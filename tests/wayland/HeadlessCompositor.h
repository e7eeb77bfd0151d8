#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel::test {

// A picture in 8-bit red, green, blue, top row first (what grim's PPM holds).
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    bool operator==(const RgbPicture&) const = default;
};

// A private wlroots compositor for one test suite, on the headless backend with the pixman
// renderer: sway with a given output mode, or cage (the kiosk) running one program. wlroots
// compositors refuse to run as root, so a root test runs it as an unprivileged user made for
// the tests ("tessmirel-test") in a runtime directory of its own; the test process, root,
// connects to the socket by its path.
//
//     HeadlessCompositor sway;
//     if (!sway.StartSway(640, 480)) GTEST_SKIP() << sway.Error();
//     setenv("WAYLAND_DISPLAY", sway.Socket().c_str(), 1);
class HeadlessCompositor {
public:
    HeadlessCompositor() = default;
    ~HeadlessCompositor();
    HeadlessCompositor(const HeadlessCompositor&) = delete;
    HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

    // Each returns once the compositor answers with an output of a known size; false with
    // Error() saying why (not installed, no user to run it as, did not start in time).
    bool StartSway(int width, int height);
    bool StartCage(const std::vector<std::string>& program);
    const std::string& Error() const { return error_; }

    // The compositor's socket, for WAYLAND_DISPLAY.
    const std::string& Socket() const { return socket_; }
    // A file in the compositor's runtime directory, readable by the compositor's user.
    std::string WriteReadable(const std::string& name, const std::string& content);

    // A sway command through swaymsg; false when sway refused it.
    bool SwayCommand(const std::string& command);
    // grim's screenshot of the whole layout; an empty picture when grim failed.
    RgbPicture Screenshot();
    // Runs a client of the compositor (full path first) with its output in `outputFile`.
    std::unique_ptr<ChildProcess> RunClient(const std::vector<std::string>& arguments,
                                            const std::string& outputFile);

private:
    bool PrepareUser();
    bool PrepareRuntime();
    bool Launch(const std::vector<std::string>& command);
    std::string SwaySocket() const;
    bool WaitForOutput(int timeoutMilliseconds);
    void EndLeftovers();

    std::unique_ptr<TemporaryDirectory> runtime_;
    std::string runtimeDirectory_;  // without the trailing "/"
    std::unique_ptr<ChildProcess> compositor_;
    std::string socket_;
    std::string error_;
    unsigned uid_ = 0;
    unsigned gid_ = 0;
    bool asOtherUser_ = false;
};

// Whether `path` names an executable file.
bool Installed(const std::string& path);

}  // namespace tessmirel::test
