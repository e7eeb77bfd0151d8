#include "rfb/DesktopSizeAnswers.h"

#include <algorithm>

#include "encode/EncodingNumbers.h"
#include "encode/WireBytes.h"

namespace tessmirel {

namespace {

std::uint16_t U16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::uint32_t U32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

bool SideInRange(int side) {
    return side >= desktop_size::kSmallestSide && side <= desktop_size::kLargestSide;
}

void AppendLayout(std::vector<std::uint8_t>& out, std::uint16_t reason, std::uint16_t status,
                  int width, int height) {
    AppendRectangleHeader(out, reason, status, width, height, encoding::kExtendedDesktopSize);
    // One screen, the whole frame.
    AppendU8(out, 1);
    AppendU8(out, 0);
    AppendU16(out, 0);
    AppendU32(out, 0);
    AppendU16(out, 0);
    AppendU16(out, 0);
    AppendU16(out, static_cast<unsigned>(width));
    AppendU16(out, static_cast<unsigned>(height));
    AppendU32(out, 0);
}

}  // namespace

std::optional<SetDesktopSizeRequest> DecodeSetDesktopSizeHead(std::span<const std::uint8_t> head) {
    if (head.size() != desktop_size::kHeadLength) return std::nullopt;
    SetDesktopSizeRequest request;
    request.width = U16(head, 1);
    request.height = U16(head, 3);
    request.screens.resize(head[5]);
    return request;
}

DesktopScreen DecodeDesktopScreen(std::span<const std::uint8_t> bytes) {
    return DesktopScreen{U32(bytes, 0), U16(bytes, 4),  U16(bytes, 6),
                         U16(bytes, 8), U16(bytes, 10), U32(bytes, 12)};
}

std::uint16_t JudgeSetDesktopSize(const SetDesktopSizeRequest& request) {
    if (!SideInRange(request.width) || !SideInRange(request.height) || request.screens.empty())
        return desktop_size::kInvalidLayout;
    for (const DesktopScreen& screen : request.screens) {
        if (screen.width == 0 || screen.height == 0 || screen.x + screen.width > request.width ||
            screen.y + screen.height > request.height)
            return desktop_size::kInvalidLayout;
    }
    return desktop_size::kProhibited;
}

void DesktopSizeAnswers::NoteEncodings(std::span<const std::int32_t> numbers) {
    listsExtended_.store(
        std::find(numbers.begin(), numbers.end(), encoding::kExtendedDesktopSize) != numbers.end());
}

void DesktopSizeAnswers::Request(const SetDesktopSizeRequest& request,
                                 std::chrono::steady_clock::time_point now) {
    std::uint16_t status = JudgeSetDesktopSize(request);
    std::lock_guard<std::mutex> hold(answersLock_);
    // At most one request a second is looked at; the others are refused as they come.
    if (lastRequest_ && now - *lastRequest_ < std::chrono::seconds(1) &&
        status != desktop_size::kInvalidLayout)
        status = desktop_size::kProhibited;
    else
        lastRequest_ = now;
    // A viewer that floods requests without taking updates holds a bounded queue.
    if (answers_.size() < 16) answers_.push_back(status);
    lastStatus_.store(status);
}

int DesktopSizeAnswers::AppendPseudoRectangles(int width, int height,
                                               std::vector<std::uint8_t>& out) {
    if (!listsExtended_.load()) return 0;
    int count = 0;
    if (!layoutSent_) {
        AppendLayout(out, desktop_size::kServerChange, desktop_size::kNoError, width, height);
        layoutSent_ = true;
        ++count;
    }
    std::vector<std::uint16_t> answers;
    {
        std::lock_guard<std::mutex> hold(answersLock_);
        answers.swap(answers_);
    }
    for (std::uint16_t status : answers) {
        AppendLayout(out, desktop_size::kThisViewersRequest, status, width, height);
        ++count;
    }
    return count;
}

}  // namespace tessmirel
