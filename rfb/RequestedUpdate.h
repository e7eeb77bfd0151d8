#pragma once

#include <cstdint>
#include <vector>

#include "capture/ScreenRect.h"
#include "rfb/PixelFormat.h"
#include "rfb/UpdateRequests.h"

namespace tessmirel {

// The requested update mode of one connection: what this viewer has not yet been sent (the
// 16 x 16 tiles that changed since its last update) and the building of the update that answers
// its outstanding requests. Used by the update thread alone; buffers are kept between passes.
class RequestedUpdate {
public:
    // Takes this pass's frame (width x height RGB565 pixels, packed rows; `frameChanged` as the
    // source said) into the record of changed tiles, then builds into `message` the whole
    // FramebufferUpdate that answers `requests`: the region of a non-incremental request as one
    // rectangle, and the changed tiles that touch the incremental region, merged into few
    // rectangles, each encoded with `encoding` in `format`. False, with nothing built and
    // nothing forgotten, when there is nothing to answer yet.
    bool Build(const std::uint8_t* frame, bool frameChanged, int width, int height,
               const PendingRequests& requests, const PixelFormat& format, std::uint8_t encoding,
               std::vector<std::uint8_t>& message);

    // The rectangles of the last update built (for the log and the tests' sake).
    const std::vector<ScreenRect>& LastRectangles() const { return rectangles_; }

private:
    void TakeFrame(const std::uint8_t* frame, bool frameChanged, int width, int height);
    void MarkChangedTiles(const std::uint8_t* frame);
    void AppendRectangle(const std::uint8_t* frame, const ScreenRect& rect, const PixelFormat& format,
                         std::uint8_t encoding, std::vector<std::uint8_t>& message);

    int width_ = 0;
    int height_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    // The frame as of the previous pass, to find the tiles that changed since.
    std::vector<std::uint8_t> previous_;
    // Tiles changed since they were last sent to this viewer, row by row, 1 for changed.
    std::vector<std::uint8_t> unsent_;
    std::vector<std::uint8_t> sending_;
    std::vector<ScreenRect> rectangles_;
    std::vector<std::uint8_t> translated_;
    std::vector<std::uint8_t> encoded_;
};

}  // namespace tessmirel
