#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Screen.h"

namespace tessmirel::platform {

class WaylandConnection;
struct WaylandOutput;

// One output of a wlroots compositor (sway, cage, labwc, ...), copied through the
// wlr-screencopy interface into shared memory. Its contexts offer no raw frame buffer (the
// escape answers 0); they hand the output out in the copy's own pixel form (CreateNativeCopy()),
// which the screen-copy source compares before it converts anything. The 24-bit bitmap path is
// not offered: every copy is a native one.
//
// One connection serves every context and copy, and a lock serialises its use, so several
// sources may copy from different threads. The screen must outlive its contexts and copies. The
// size is the copy's at opening; a later mode change is not followed (copies are clipped to it).
class WaylandScreen final : public Screen {
public:
    // Connects to the compositor WAYLAND_DISPLAY names and picks the output called
    // `outputName` (empty: the first one). Null, with `error` saying why, when no compositor
    // answers, it offers no screen copy or no shared memory, there is no such output, or its
    // copies come in a pixel format the frame cannot be made from.
    static std::unique_ptr<WaylandScreen> Open(const std::string& outputName, std::string& error);
    ~WaylandScreen() override;
    WaylandScreen(const WaylandScreen&) = delete;
    WaylandScreen& operator=(const WaylandScreen&) = delete;

    std::unique_ptr<ScreenContext> GetScreenContext() override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::string& OutputName() const { return outputName_; }
    const std::string& DisplayName() const;
    // The pixel format of the copies ("XRGB8888"), and the screen copy interface's version.
    const char* FormatName() const;
    std::uint32_t ScreencopyVersion() const;

    // A copy of the output in its own form; used by the contexts.
    std::unique_ptr<NativeScreenCopy> CreateCopy();

private:
    WaylandScreen(std::unique_ptr<WaylandConnection> connection, const WaylandOutput& output);

    std::mutex connectionLock_;  // guards the connection and every object made on it
    std::unique_ptr<WaylandConnection> connection_;
    const WaylandOutput& output_;  // the connection's
    std::string outputName_;
    std::uint32_t format_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace tessmirel::platform
