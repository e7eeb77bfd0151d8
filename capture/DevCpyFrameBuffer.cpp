#include "capture/DevCpyFrameBuffer.h"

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
    // A screen that hands its copy out in its own form needs no bitmap to convert from.
    nativeCopy_ = screenContext_->CreateNativeCopy();
    if (!nativeCopy_) {
        bitmap_ = screenContext_->CreateBitmap(description_);
        if (!bitmap_ || bitmap_->Pixels() == nullptr) {
            bitmap_.reset();
            log_.Write("#FB Error creating bitmap!");
            return false;
        }
    }
    // The bitmap holds 8 bits a channel, so its frame keeps them; a screen's own copy keeps the
    // depth its captures show.
    const FramePixelForm form = nativeCopy_ ? ProbeFrameForm(*nativeCopy_) : FramePixelForm::Xrgb8888;
    pixelStride = FrameBytesPerPixel(form);
    width = clipBox_.right;
    height = clipBox_.bottom;
    bitsPerPixel = 8 * pixelStride;
    return AllocateSnapshot(form);
}

bool DevCpyFrameBuffer::Refresh() {
    if (nativeCopy_) return nativeCopy_->Capture(capturedImage);
    if (!bitmap_) return false;  // Init() did not succeed
    screenContext_->CopyScreen(*bitmap_, clipBox_.right, clipBox_.bottom);
    // The bitmap as it stands: 24-bit blue, green, red, its top screen row stored last.
    const std::size_t rowLength = DibRowLength(width);
    capturedImage.pixels = bitmap_->Pixels() + rowLength * static_cast<std::size_t>(height - 1);
    capturedImage.rowStride = -static_cast<std::ptrdiff_t>(rowLength);
    capturedImage.width = width;
    capturedImage.height = height;
    capturedImage.bitsPerPixel = 24;
    capturedImage.msbFirst = false;
    capturedImage.redMask = 0xFF0000;
    capturedImage.greenMask = 0x00FF00;
    capturedImage.blueMask = 0x0000FF;
    return true;
}

}  // namespace tessmirel
