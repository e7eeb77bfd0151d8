#include "rfb/DesktopShare.h"

#include "platform/ClipboardText.h"

namespace tessmirel {

bool DesktopShare::Start(platform::DesktopWatch* watch) {
    std::call_once(started_, [this, watch] {
        if (watch == nullptr) return;
        watch_ = watch;
        platform::DesktopWatch::Callbacks callbacks;
        callbacks.clipboardChanged = [this](const std::string& utf8) {
            SetClipboardFromDesktop(utf8);
        };
        callbacks.pointerChanged = [this](const platform::PointerImage& image) {
            SetPointer(image);
        };
        startedOk_.store(watch_->Start(std::move(callbacks), platform::kClipboardLimit));
    });
    return startedOk_.load();
}

void DesktopShare::SetPointer(const platform::PointerImage& image) {
    std::lock_guard<std::mutex> hold(stateLock_);
    if (pointer_.serial != 0 && pointer_.image == image) return;
    pointer_.image = image;
    pointer_.serial = nextSerial_++;
}

void DesktopShare::SetClipboardFromDesktop(const std::string& utf8) {
    if (utf8.size() > platform::kClipboardLimit) return;
    std::lock_guard<std::mutex> hold(stateLock_);
    clipboard_.utf8 = utf8;
    clipboard_.origin = kFromDesktop;
    clipboard_.serial = nextSerial_++;
}

void DesktopShare::SetClipboardFromViewer(const std::string& utf8, std::uint64_t origin) {
    if (utf8.size() > platform::kClipboardLimit) return;
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        clipboard_.utf8 = utf8;
        clipboard_.origin = origin;
        clipboard_.serial = nextSerial_++;
    }
    // The watch does not report a change it made itself, so the origin above stays.
    if (startedOk_.load() && watch_ != nullptr) watch_->SetClipboard(utf8);
}

std::uint64_t DesktopShare::NewViewerId() {
    std::lock_guard<std::mutex> hold(stateLock_);
    return nextViewer_++;
}

DesktopShare::PointerState DesktopShare::PointerIfNewer(std::uint64_t known) const {
    std::lock_guard<std::mutex> hold(stateLock_);
    if (pointer_.serial == known) return PointerState{known, {}};
    return pointer_;
}

DesktopShare::ClipboardState DesktopShare::ClipboardIfNewer(std::uint64_t known) const {
    std::lock_guard<std::mutex> hold(stateLock_);
    if (clipboard_.serial == known) return ClipboardState{known, clipboard_.origin, {}};
    return clipboard_;
}

std::uint64_t DesktopShare::ClipboardSerial() const {
    std::lock_guard<std::mutex> hold(stateLock_);
    return clipboard_.serial;
}

DesktopShare::ClipboardState DesktopShare::Clipboard() const {
    std::lock_guard<std::mutex> hold(stateLock_);
    return clipboard_;
}

}  // namespace tessmirel
