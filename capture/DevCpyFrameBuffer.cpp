#include "capture/DevCpyFrameBuffer.h"

#include <new>
#include <stdexcept>

#include "capture/Rgb565Conversion.h"
#include "capture/ScreenGeometry.h"

namespace tessmirel {

namespace {

platform::BitmapDescription DescribeBitmap(const platform::ClipBox& box) {
    platform::BitmapDescription description;
    description.width = box.right;
    description.height = box.bottom;  // positive: the bitmap is stored bottom row first
    description.planes = 1;
    description.bitCount = 24;
    description.compression = 0;
    description.sizeImage = static_cast<std::uint32_t>(DibRowLength(box.right) *
                                                       static_cast<std::size_t>(box.bottom));
    description.xPelsPerMeter = 3780;
    description.yPelsPerMeter = 3780;
    return description;
}

}  // namespace

bool DevCpyFrameBuffer::Init(platform::WindowHandle) {
    screenContext_ = screen_.GetScreenContext();
    if (!screenContext_) {
        log_.Write("#FB Could not getDC");
        return false;
    }
    // Width and height come from the clip box's right and bottom; a box that gives no servable
    // size is as good as none.
    if (screenContext_->GetClipBox(clipBox_) == 0 ||
        !IsServableScreenSize(clipBox_.right, clipBox_.bottom)) {
        log_.Write("#FB Could not get clip box");
        return false;
    }
    description_ = DescribeBitmap(clipBox_);
    bitmap_ = screenContext_->CreateBitmap(description_);
    if (!bitmap_ || bitmap_->Pixels() == nullptr) {
        bitmap_.reset();
        log_.Write("#FB Error creating bitmap!");
        return false;
    }
    pixelStride = 2;
    width = clipBox_.right;
    height = clipBox_.bottom;
    bitsPerPixel = 16;
    try {
        conversion_.assign(FrameBytes(width, height), 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    sourcePixels = conversion_.data();
    return AllocateSnapshot();
}

bool DevCpyFrameBuffer::Refresh() {
    if (!bitmap_ || conversion_.empty()) return false;  // Init() did not succeed
    screenContext_->CopyScreen(*bitmap_, clipBox_.right, clipBox_.bottom);
    ConvertBottomUpDibToRgb565(bitmap_->Pixels(), width, height, conversion_.data());
    return true;
}

}  // namespace tessmirel
