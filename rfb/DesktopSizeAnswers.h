#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace tessmirel {

// SetDesktopSize (client message 251) of the modern protocol and the ExtendedDesktopSize
// pseudo-rectangles that answer it. The screen's size is fixed while the server runs, so a
// well-formed request is answered "resize prohibited"; a request out of bounds "invalid screen
// layout"; a second one within a second of the last the same "prohibited". Viewers that list
// ExtendedDesktopSize hear the screen's layout once at their start.
namespace desktop_size {
inline constexpr std::uint8_t kSetDesktopSize = 251;
// After the type byte: padding (1), width (2), height (2), number of screens (1), padding (1).
inline constexpr std::size_t kHeadLength = 7;
inline constexpr std::size_t kScreenLength = 16;
inline constexpr int kSmallestSide = 64;
inline constexpr int kLargestSide = 4096;
// The status codes of the RFC's ExtendedDesktopSize.
inline constexpr std::uint16_t kNoError = 0;
inline constexpr std::uint16_t kProhibited = 1;
inline constexpr std::uint16_t kOutOfResources = 2;
inline constexpr std::uint16_t kInvalidLayout = 3;
// The reasons.
inline constexpr std::uint16_t kServerChange = 0;
inline constexpr std::uint16_t kThisViewersRequest = 1;
}  // namespace desktop_size

struct DesktopScreen {
    std::uint32_t id = 0;
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
    std::uint32_t flags = 0;
};

struct SetDesktopSizeRequest {
    std::uint16_t width = 0, height = 0;
    std::vector<DesktopScreen> screens;
};

// The head's width, height and number of screens; nullopt for another length.
std::optional<SetDesktopSizeRequest> DecodeSetDesktopSizeHead(std::span<const std::uint8_t> head);
// One screen from exactly kScreenLength bytes.
DesktopScreen DecodeDesktopScreen(std::span<const std::uint8_t> bytes);
// The status a request gets on a screen that cannot change size: invalid for sides outside
// 64..4096, no screen, or screens outside the requested area; prohibited otherwise.
std::uint16_t JudgeSetDesktopSize(const SetDesktopSizeRequest& request);

class DesktopSizeAnswers {
  public:
    // Reader thread: what the viewer's SetEncodings lists.
    void NoteEncodings(std::span<const std::int32_t> numbers);
    // Reader thread: a whole request, judged and queued for the next update.
    void Request(const SetDesktopSizeRequest& request, std::chrono::steady_clock::time_point now);
    // Update thread: the ExtendedDesktopSize pseudo-rectangles due for a screen of this size,
    // appended to `out`; their count.
    int AppendPseudoRectangles(int width, int height, std::vector<std::uint8_t>& out);
    // The status of the last request (tests, the log).
    std::uint16_t LastStatus() const { return lastStatus_.load(); }

  private:
    std::atomic<bool> listsExtended_{false};
    std::mutex answersLock_;  // guards answers_ and lastRequest_
    std::vector<std::uint16_t> answers_;
    std::optional<std::chrono::steady_clock::time_point> lastRequest_;
    std::atomic<std::uint16_t> lastStatus_{0};
    bool layoutSent_ = false;  // update thread only
};

}  // namespace tessmirel
