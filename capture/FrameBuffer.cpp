#include "capture/FrameBuffer.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "capture/ScreenGeometry.h"

namespace tessmirel {

bool FrameBuffer::GetFrame(const std::uint8_t*& pixels) {
    // Before the first successful refresh the snapshot is the black frame AllocateSnapshot()
    // made, so a caller that translates the pointer unconditionally always has a whole frame.
    pixels = snapshot_.data();
    if (!Refresh() || sourcePixels == nullptr || snapshot_.empty()) return true;
    if (haveSnapshot_ && std::memcmp(snapshot_.data(), sourcePixels, snapshot_.size()) == 0)
        return false;
    std::memcpy(snapshot_.data(), sourcePixels, snapshot_.size());
    haveSnapshot_ = true;
    return true;
}

bool FrameBuffer::AllocateSnapshot() {
    haveSnapshot_ = false;
    if (pixelStride != 2 || !IsServableScreenSize(width, height)) return false;
    try {
        snapshot_.assign(FrameBytes(width, height), 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

}  // namespace tessmirel
