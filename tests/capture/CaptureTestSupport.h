#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capture/FrameBuffer.h"
#include "platform/Screen.h"
#include "platform/virtual/RecordingMessageBoxes.h"
#include "log/DebugLog.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel::test {

// A log that is on and writes into a fresh directory; Text() closes it and returns what it holds.
class CapturedLog {
public:
    CapturedLog() : log_(directory_.Path(), boxes_) {
        log_.SetEnabled(true);
        log_.Open();
    }
    DebugLog& Log() { return log_; }
    std::string Text() {
        log_.Close();
        return ReadFile(log_.BuildPath());
    }

private:
    TemporaryDirectory directory_;
    platform::RecordingMessageBoxes boxes_;
    DebugLog log_;
};

enum class SourceKind { Raw, DevCpy };

inline const char* SourceName(SourceKind kind) { return kind == SourceKind::Raw ? "Raw" : "DevCpy"; }

std::unique_ptr<FrameBuffer> MakeSource(SourceKind kind, platform::Screen& screen, DebugLog& log);

// One pixel of an Rgb565 frame.
inline std::uint16_t FramePixel(const std::uint8_t* frame, int width, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 2;
    return static_cast<std::uint16_t>(frame[at] | (frame[at + 1] << 8));
}

// One pixel of an Xrgb8888 frame: 0x00RRGGBB from the bytes blue, green, red, 0.
inline std::uint32_t FramePixel32(const std::uint8_t* frame, int width, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
    return std::uint32_t{frame[at]} | (std::uint32_t{frame[at + 1]} << 8) |
           (std::uint32_t{frame[at + 2]} << 16) | (std::uint32_t{frame[at + 3]} << 24);
}

// An RGB565 colour as 0x00RRGGBB with each channel's bits repeated down to 8 bits (31 -> 255),
// as a 24-bit copy of a 16-bit screen holds it.
inline std::uint32_t WidenedRgb565(std::uint16_t colour) {
    const std::uint32_t r = colour >> 11, g = (colour >> 5) & 63, b = colour & 31;
    return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// A pixel of `source`'s frame as RGB565, for frames of a 16-bit screen in either form: an Rgb565
// frame's own value; for an Xrgb8888 frame the RGB565 colour whose widening the pixel is exactly,
// or a value above 0xFFFF (which no RGB565 colour equals) when it is no such widening.
inline std::uint32_t FramePixelAs565(const FrameBuffer& source, const std::uint8_t* frame, int x, int y) {
    if (source.PixelForm() == FramePixelForm::Rgb565) return FramePixel(frame, source.width, x, y);
    const std::uint32_t p = FramePixel32(frame, source.width, x, y);
    const auto colour = static_cast<std::uint16_t>((((p >> 16) & 0xFF) >> 3) << 11 |
                                                   (((p >> 8) & 0xFF) >> 2) << 5 | ((p & 0xFF) >> 3));
    return WidenedRgb565(colour) == p ? colour : 0x10000u | p;
}

}  // namespace tessmirel::test
