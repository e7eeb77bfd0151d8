#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <functional>
#include <string>

namespace tessmirel::platform {

// One X selection (CLIPBOARD, or PRIMARY) as a text clipboard, on a display and a window of the
// caller's: it reads the owner's text when XFixes says the owner changed, and owns the
// selection to hand out text it was given. Used on the watch's thread only; large transfers in
// INCR steps are not spoken (such a text is larger than the limit anyway).
class X11Selection {
public:
    X11Selection(Display* display, Window window, Atom selection, std::size_t limit,
                 std::function<void(const std::string&)> changed);

    // Asks XFixes for owner changes of the selection.
    void Watch(int fixesEventBase);
    // Takes the selection with `utf8` as its text.
    void Own(std::string utf8);
    // One event from the display; false when it was not for the selection.
    bool Handle(const XEvent& event);

private:
    void OnOwnerChanged(Window owner, Time time);
    void OnConverted(const XSelectionEvent& event);
    void OnRequest(const XSelectionRequestEvent& request);
    bool Answer(const XSelectionRequestEvent& request, Atom property);

    Display* display_;
    Window window_;
    Atom selection_;
    std::size_t limit_;
    std::function<void(const std::string&)> changed_;
    int fixesEventBase_ = -1;
    Atom utf8_;
    Atom targets_;
    Atom text_;
    Atom incr_;
    Atom transfer_;  // the property of our window that conversions are delivered in
    std::string owned_;
    bool owning_ = false;
    bool askedForUtf8_ = false;
};

}  // namespace tessmirel::platform
