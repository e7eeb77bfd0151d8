#pragma once

#include <string>

namespace tessmirel::test {

// A private Xvfb server for one test: started on a display number the server picks itself
// (-displayfd), so parallel tests never collide, and ended at destruction.
class XvfbDisplay {
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // True when an Xvfb executable is on the PATH.
    static bool Available();
    // Starts one screen of width x height at 24 bits and waits, at most timeoutMilliseconds,
    // until it accepts clients. False with `why` filled when it did not come up.
    bool Start(int width, int height, std::string& why, int timeoutMilliseconds = 10000);
    // ":N" once started.
    const std::string& Name() const { return name_; }

private:
    int pid_ = -1;
    std::string name_;
};

}  // namespace tessmirel::test
