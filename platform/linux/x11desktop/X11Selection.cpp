#include "platform/linux/x11desktop/X11Selection.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/ClipboardText.h"

namespace tessmirel::platform {

namespace {

struct PropertyData {
    unsigned char* bytes = nullptr;
    ~PropertyData() {
        if (bytes != nullptr) XFree(bytes);
    }
};

}  // namespace

X11Selection::X11Selection(Display* display, Window window, Atom selection, std::size_t limit,
                           std::function<void(const std::string&)> changed)
    : display_(display),
      window_(window),
      selection_(selection),
      limit_(limit),
      changed_(std::move(changed)),
      utf8_(XInternAtom(display, "UTF8_STRING", False)),
      targets_(XInternAtom(display, "TARGETS", False)),
      text_(XInternAtom(display, "TEXT", False)),
      incr_(XInternAtom(display, "INCR", False)),
      transfer_(XInternAtom(display, "TESSMIREL_SELECTION", False)) {}

void X11Selection::Watch(int fixesEventBase) {
    fixesEventBase_ = fixesEventBase;
    XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), selection_,
                               XFixesSetSelectionOwnerNotifyMask);
    Window owner = XGetSelectionOwner(display_, selection_);
    if (owner != None) OnOwnerChanged(owner, CurrentTime);
}

void X11Selection::Own(std::string utf8) {
    owned_ = std::move(utf8);
    XSetSelectionOwner(display_, selection_, window_, CurrentTime);
    owning_ = XGetSelectionOwner(display_, selection_) == window_;
    XFlush(display_);
}

bool X11Selection::Handle(const XEvent& event) {
    if (fixesEventBase_ >= 0 && event.type == fixesEventBase_ + XFixesSelectionNotify) {
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notify.selection != selection_) return false;
        OnOwnerChanged(notify.owner, notify.selection_timestamp);
        return true;
    }
    switch (event.type) {
        case SelectionNotify:
            if (event.xselection.selection != selection_ || event.xselection.requestor != window_) return false;
            OnConverted(event.xselection);
            return true;
        case SelectionRequest:
            if (event.xselectionrequest.selection != selection_) return false;
            OnRequest(event.xselectionrequest);
            return true;
        case SelectionClear:
            if (event.xselectionclear.selection != selection_) return false;
            owning_ = false;
            owned_.clear();
            return true;
        default:
            return false;
    }
}

void X11Selection::OnOwnerChanged(Window owner, Time time) {
    // Our own taking of the selection is no news for the viewers who caused it.
    if (owner == None || owner == window_) return;
    owning_ = false;
    askedForUtf8_ = true;
    XConvertSelection(display_, selection_, utf8_, transfer_, window_, time);
    XFlush(display_);
}

void X11Selection::OnConverted(const XSelectionEvent& event) {
    if (event.property == None) {
        // An owner that has no UTF-8 may still have Latin-1.
        if (askedForUtf8_) {
            askedForUtf8_ = false;
            XConvertSelection(display_, selection_, XA_STRING, transfer_, window_, event.time);
            XFlush(display_);
        }
        return;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    PropertyData data;
    long words = static_cast<long>(limit_ / 4 + 1);
    if (XGetWindowProperty(display_, window_, event.property, 0, words, True, AnyPropertyType, &type, &format,
                           &items, &after, &data.bytes) != Success) {
        return;
    }
    if (type == incr_ || after > 0 || format != 8 || items > limit_) {
        std::fprintf(stderr, "tessmirel: the clipboard's text is larger than %zu bytes; it is not passed on\n", limit_);
        XDeleteProperty(display_, window_, event.property);
        return;
    }
    std::string bytes(reinterpret_cast<const char*>(data.bytes), items);
    std::string text = type == XA_STRING ? Latin1ToUtf8(bytes) : bytes;
    if (changed_) changed_(text);
}

void X11Selection::OnRequest(const XSelectionRequestEvent& request) {
    // Old clients name no property: the answer then goes into the one named like the target.
    Atom property = request.property != None ? request.property : request.target;
    bool answered = owning_ && request.owner == window_ && Answer(request, property);
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display_;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = answered ? property : None;
    reply.xselection.time = request.time;
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
}

bool X11Selection::Answer(const XSelectionRequestEvent& request, Atom property) {
    if (request.target == targets_) {
        Atom offered[] = {targets_, utf8_, text_, XA_STRING};
        XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 4);
        return true;
    }
    std::string bytes;
    Atom type = request.target;
    if (request.target == utf8_ || request.target == text_) {
        bytes = owned_;
        type = utf8_;
    } else if (request.target == XA_STRING) {
        bytes = Utf8ToLatin1(owned_);
    } else {
        return false;
    }
    XChangeProperty(display_, request.requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return true;
}

}  // namespace tessmirel::platform
