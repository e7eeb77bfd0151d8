#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Screen.h"
#include "platform/linux/fbdev/FbdevSource.h"

namespace tessmirel::platform {

// The screen of a Linux framebuffer device. Its context answers the raw frame buffer escape and
// has no screen copy (no clip box).
//
// The frame pointer it hands out is a shadow of the shown page in packed RGB565 rows, owned by
// the screen: whatever the driver's row stride (padding), pixel size (24- and 32-bit true colour
// are converted) or shown page (a double-buffered driver's xoffset/yoffset), the raw source gets
// the packed block it compares and copies. The shadow is refreshed by the confirming escape, on
// the thread that then reads it; the first escape only describes it. A source that can compare
// the page in its own form takes it from the contexts' native copy instead, and no shadow is
// written at all; a 24- or 32-bit page then reaches the frame with its 8 bits a channel
// (FramePixelForm::Xrgb8888) and a 16-bit one as RGB565. Size, pixel size and format
// are those found at opening; a later mode change makes the escape fail rather than be followed.
class FbdevScreen final : public Screen {
public:
    // Opens the device at `path` (e.g. "/dev/fb0").
    static std::unique_ptr<FbdevScreen> Open(const std::string& path, std::string& error);
    // A screen over any source; null with `error` when its report shows no page that lies
    // wholly in its memory, or the shadow cannot be had.
    static std::unique_ptr<FbdevScreen> Create(std::unique_ptr<FbdevSource> source,
                                               std::string& error);

    std::unique_ptr<ScreenContext> GetScreenContext() override;

    // The escape's format for this display (FORMAT_565 when the raw source can serve it).
    std::uint16_t Format() const { return format_; }
    int Width() const { return static_cast<int>(geometry_.xres); }
    int Height() const { return static_cast<int>(geometry_.yres); }

    // What the contexts answer; `refresh` copies the shown page into the shadow first.
    int AnswerRawQuery(RawFrameBufferInfo& info, bool refresh);
    // The shown page where it lies in the display memory, in its own pixel form, for a source
    // that compares before it converts (the contexts' native copy). False when the report cannot
    // be read, the mode changed, or the page is not one the raw source serves.
    bool DescribeShownPage(ScreenImage& image);

private:
    FbdevScreen(std::unique_ptr<FbdevSource> source, const FbGeometry& geometry)
        : source_(std::move(source)), geometry_(geometry) {}
    void Describe(RawFrameBufferInfo& info);

    std::mutex screenLock_;  // guards the source's report and the shadow's refresh
    std::unique_ptr<FbdevSource> source_;
    const FbGeometry geometry_;
    std::uint16_t format_ = 0;
    std::vector<std::uint8_t> shadow_;
};

}  // namespace tessmirel::platform
