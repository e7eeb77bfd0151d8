#pragma once

#include <cstdint>
#include <vector>

#include "platform/Platform.h"

namespace tessmirel {

// A screen source for one viewer. It always hands out the framebuffer pixel form: 16-bit RGB565
// values, least significant byte first, packed rows of `width` pixels from the top.
//
// Init() runs on the thread that adopts the viewer, before any other thread sees the source;
// GetFrame() runs on the server's update thread only. No two calls overlap, so there is no lock.
class FrameBuffer {
public:
    virtual ~FrameBuffer() = default;

    // True when the source can serve frames; the server destroys it otherwise.
    virtual bool Init(platform::WindowHandle window) = 0;

    // Sets `pixels` to the snapshot (width x height pixels) and returns whether the caller must
    // treat the frame as new: the first call, any change since the last call, and any call whose
    // refresh failed. The snapshot belongs to the source and stays valid and unchanged until the
    // next GetFrame() or the source's destruction.
    bool GetFrame(const std::uint8_t*& pixels);

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pixelStride = 0;
    std::int32_t rowStride = 0;
    std::int32_t bitsPerPixel = 0;
    platform::WindowHandle window = 0;

protected:
    // Brings sourcePixels up to date; false when the screen could not be read this time.
    virtual bool Refresh() = 0;

    // Called by Init() once width, height and pixelStride are known: makes the snapshot a black
    // frame of that size, so that GetFrame() never allocates and always hands out a whole frame.
    // False for a size no source serves or when the memory cannot be had.
    bool AllocateSnapshot();

    // The current screen in the framebuffer pixel form (display memory or the source's own).
    const std::uint8_t* sourcePixels = nullptr;

private:
    std::vector<std::uint8_t> snapshot_;
    bool haveSnapshot_ = false;
};

}  // namespace tessmirel
