#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tessmirel::test {

// What an X client saw of one key or button press.
struct SeenPress {
    enum class Kind { Key, Button };
    Kind kind = Kind::Key;
    std::string text;      // keys: the characters the key typed
    unsigned button = 0;   // buttons: 1 left, 2 middle, 3 right
    int x = 0;             // buttons: the pointer on the root window
    int y = 0;
};

// A window that covers the whole screen of an X display, has the keyboard focus and records
// the key and button presses that reach it: the peer that shows injected input arrived.
class XEventWindow {
public:
    XEventWindow();
    ~XEventWindow();
    // Opens the display, maps the window and gives it the focus; false with `why` on failure.
    bool Open(const std::string& displayName, std::string& why, int timeoutMilliseconds = 5000);
    // Key presses that typed characters and button presses, in order, until `count` have been
    // seen or the time is up.
    std::vector<SeenPress> WaitForPresses(std::size_t count, int timeoutMilliseconds = 5000);
    // The characters of the key presses among `presses`.
    static std::string TypedText(const std::vector<SeenPress>& presses);
    // Where the pointer is on the root window.
    bool QueryPointer(int& x, int& y);
    // Waits until the pointer is at (x, y); the injecting connection's requests are not ordered
    // with this one's, so the move may land a moment later. Leaves the last place in seenX/seenY.
    bool WaitForPointer(int x, int y, int& seenX, int& seenY, int timeoutMilliseconds = 5000);

private:
    struct Client;
    std::unique_ptr<Client> client_;
    std::vector<SeenPress> seen_;
};

}  // namespace tessmirel::test
