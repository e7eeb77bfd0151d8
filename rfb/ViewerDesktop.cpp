#include "rfb/ViewerDesktop.h"

#include <algorithm>
#include <optional>

#include "encode/CursorShape.h"
#include "encode/EncodingNumbers.h"
#include "encode/WireBytes.h"
#include "platform/ClipboardText.h"
#include "rfb/ExtendedClipboard.h"

namespace tessmirel {

namespace {

// An extended payload holds a flags word and a zlib stream of at most the text limit; a stream
// of incompressible text is a little larger than its input.
constexpr std::size_t kExtendedPayloadLimit =
    platform::kClipboardLimit + platform::kClipboardLimit / 64 + 64;

bool Lists(std::span<const std::int32_t> numbers, std::int32_t wanted) {
    return std::find(numbers.begin(), numbers.end(), wanted) != numbers.end();
}

}  // namespace

ViewerDesktop::ViewerDesktop(DesktopShare* share, DebugLog& log) : share_(share), log_(log) {
    if (share_ != nullptr) viewerId_ = share_->NewViewerId();
}

void ViewerDesktop::NoteEncodings(std::span<const std::int32_t> numbers) {
    const bool cursor = Lists(numbers, encoding::kCursor);
    const bool xcursor = Lists(numbers, encoding::kXCursor);
    // A viewer that starts listing a shape encoding is sent the current shape again.
    listsCursor_.store(cursor);
    listsXCursor_.store(xcursor);
    listsExtendedClipboard_.store(Lists(numbers, encoding::kExtendedClipboard));
    listsQemuKeys_.store(Lists(numbers, encoding::kQemuExtendedKeyEvent));
}

int ViewerDesktop::AppendPseudoRectangles(const PixelFormat& format,
                                          std::vector<std::uint8_t>& out) {
    int count = 0;
    if (listsQemuKeys_.load() && !qemuKeysAnnounced_) {
        // The pseudo-rectangle that tells the viewer its key events by scan code are understood.
        AppendRectangleHeader(out, 0, 0, 0, 0, encoding::kQemuExtendedKeyEvent);
        qemuKeysAnnounced_ = true;
        ++count;
    }
    const bool cursor = listsCursor_.load();
    const bool xcursor = listsXCursor_.load();
    if (share_ == nullptr || (!cursor && !xcursor)) {
        pointerWanted_ = false;
        return count;
    }
    // Sent afresh when the viewer begins to want it.
    if (!pointerWanted_) pointerSent_ = 0;
    pointerWanted_ = true;
    const DesktopShare::PointerState pointer = share_->PointerIfNewer(pointerSent_);
    if (pointer.serial == pointerSent_) return count;
    pointerSent_ = pointer.serial;
    // The rich form where the viewer can take it (a true-colour format), else the two-colour one.
    std::vector<std::uint8_t> rectangle;
    if (cursor) rectangle = EncodeRichCursor(pointer.image, format);
    if (rectangle.empty() && xcursor) rectangle = EncodeXCursor(pointer.image);
    if (rectangle.empty()) {
        log_.Write(FormatLogLine("# pointer image %dx%d not sent\n", pointer.image.width,
                                 pointer.image.height));
        return count;
    }
    out.insert(out.end(), rectangle.begin(), rectangle.end());
    return count + 1;
}

void ViewerDesktop::AppendMessages(std::vector<std::uint8_t>& out) {
    if (share_ == nullptr) return;
    const bool extended = listsExtendedClipboard_.load();
    if (extended && !capsSent_) {
        const std::vector<std::uint8_t> caps = EncodeClipboardCaps(platform::kClipboardLimit);
        const std::vector<std::uint8_t> message = ServerExtendedClipboardMessage(caps);
        out.insert(out.end(), message.begin(), message.end());
        capsSent_ = true;
    }
    if (extended && requestOwed_.exchange(false)) {
        const std::vector<std::uint8_t> message =
            ServerExtendedClipboardMessage(EncodeClipboardAction(clipboard::kRequest));
        out.insert(out.end(), message.begin(), message.end());
    }
    if (extended && provideOwed_.exchange(false)) {
        const DesktopShare::ClipboardState text = share_->Clipboard();
        if (std::optional<std::vector<std::uint8_t>> provide = EncodeClipboardProvide(text.utf8)) {
            const std::vector<std::uint8_t> message = ServerExtendedClipboardMessage(*provide);
            out.insert(out.end(), message.begin(), message.end());
        }
    }
    const DesktopShare::ClipboardState text = share_->ClipboardIfNewer(clipboardSent_);
    bool changed = text.serial != clipboardSent_;
    clipboardSent_ = text.serial;
    // The viewer's own text is not sent back to it.
    if (changed && text.origin == viewerId_) changed = false;
    if (extended && (changed || notifyOwed_.exchange(false)) && text.serial != 0) {
        const std::vector<std::uint8_t> message =
            ServerExtendedClipboardMessage(EncodeClipboardAction(clipboard::kNotify));
        out.insert(out.end(), message.begin(), message.end());
    } else if (!extended && changed) {
        const std::vector<std::uint8_t> message =
            ServerCutTextMessage(platform::Utf8ToLatin1(text.utf8));
        out.insert(out.end(), message.begin(), message.end());
    }
}

bool ViewerDesktop::ReceiveCutText(SocketStream& stream, std::uint32_t lengthWord) {
    const auto signedLength = static_cast<std::int32_t>(lengthWord);
    const bool extended = signedLength < 0 && listsExtendedClipboard_.load();
    const std::uint64_t length =
        extended ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(signedLength))
                 : lengthWord;
    const std::size_t limit = extended ? kExtendedPayloadLimit : platform::kClipboardLimit;
    // The length is judged before anything is allocated for it.
    if (share_ == nullptr || length > limit) {
        if (share_ != nullptr)
            log_.Write(FormatLogLine("# cut text of %llu bytes dropped (limit %zu)\n",
                                     static_cast<unsigned long long>(length), limit));
        return stream.Skip(length);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (stream.ReceiveExact(bytes.data(), bytes.size()) != static_cast<long>(bytes.size()))
        return false;
    if (extended) {
        HandleExtended(bytes);
        return true;
    }
    share_->SetClipboardFromViewer(platform::Latin1ToUtf8(std::string_view(
                                       reinterpret_cast<const char*>(bytes.data()), bytes.size())),
                                   viewerId_);
    return true;
}

void ViewerDesktop::HandleExtended(std::span<const std::uint8_t> payload) {
    const std::optional<ExtendedClipboardMessage> message =
        DecodeExtendedClipboard(payload, platform::kClipboardLimit);
    if (!message) {
        log_.Write("# extended clipboard message dropped\n");
        return;
    }
    switch (message->Action()) {
        case clipboard::kCaps:
            break;  // the viewer's limits: the server sends text only when asked for it
        case clipboard::kRequest:
            if (message->HasText()) provideOwed_.store(true);
            break;
        case clipboard::kPeek:
            notifyOwed_.store(true);
            break;
        case clipboard::kNotify:
            if (message->HasText()) requestOwed_.store(true);
            break;
        case clipboard::kProvide:
            if (message->text) share_->SetClipboardFromViewer(*message->text, viewerId_);
            break;
        default:
            break;
    }
}

}  // namespace tessmirel
