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

// One pixel of a frame in the framebuffer pixel form.
inline std::uint16_t FramePixel(const std::uint8_t* frame, int width, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 2;
    return static_cast<std::uint16_t>(frame[at] | (frame[at + 1] << 8));
}

}  // namespace tessmirel::test
