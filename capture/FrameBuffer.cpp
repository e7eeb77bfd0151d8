#include "capture/FrameBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "capture/ScreenGeometry.h"

namespace tessmirel {

namespace {

constexpr int kTile = TileMap::kTileSize;

// The display memory's own form: RGB565, least significant byte first, packed rows.
platform::ScreenImage Rgb565Image(const std::uint8_t* pixels, std::int32_t width, std::int32_t height) {
    platform::ScreenImage image;
    image.pixels = pixels;
    image.rowStride = static_cast<std::ptrdiff_t>(width) * 2;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = 16;
    image.redMask = 0xF800;
    image.greenMask = 0x07E0;
    image.blueMask = 0x001F;
    return image;
}

}  // namespace

bool FrameBuffer::GetFrame(const std::uint8_t*& pixels) {
    const bool fresh = Capture();
    // Before the first successful refresh the frame is the black frame AllocateSnapshot() made,
    // so a caller that translates the pointer unconditionally always has a whole frame.
    pixels = snapshot_.data();
    return fresh;
}

bool FrameBuffer::Capture() {
    ++captures_;
    if (scratch_.Width() != width || scratch_.Height() != height) {
        scratch_.Reset(width, height);
    } else {
        scratch_.Clear();
    }
    capturedImage = {};
    bool fresh = true;  // a failed refresh hands out the last frame as new
    if (Refresh() && !snapshot_.empty()) {
        const platform::ScreenImage image =
            capturedImage.pixels != nullptr ? capturedImage
            : sourcePixels != nullptr       ? Rgb565Image(sourcePixels, width, height)
                                            : platform::ScreenImage{};
        if (image.pixels != nullptr && PrepareFor(image)) {
            const bool first = !haveSnapshot_;
            CompareAndConvert(image, scratch_);
            fresh = first || scratch_.Any();
        }
    }
    if (!fresh) {
        lastChanged_ = &scratch_;
        return false;
    }
    ++generation_;
    TileMap& slot = history_[generation_ % kHistory];
    std::swap(slot, scratch_);
    lastChanged_ = &slot;
    return true;
}

bool FrameBuffer::PrepareFor(const platform::ScreenImage& image) {
    if (!converter_ || !converter_->SameLayout(image)) {
        converter_ = FrameConverter::For(image, form_);
        haveSnapshot_ = false;
        if (!converter_) return false;
    }
    if (converter_->IsIdentity()) {
        previous_.clear();
        previous_.shrink_to_fit();
        return true;
    }
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                             static_cast<std::size_t>(converter_->BytesPerPixel());
    if (previous_.size() != size) {
        haveSnapshot_ = false;
        try {
            previous_.resize(size);
        } catch (const std::bad_alloc&) {
            previous_.clear();
            return false;
        } catch (const std::length_error&) {
            previous_.clear();
            return false;
        }
    }
    return true;
}

void FrameBuffer::CompareAndConvert(const platform::ScreenImage& image, TileMap& changed) {
    const int columns = std::min(width, image.width);
    const int rows = std::min(height, image.height);
    if (columns <= 0 || rows <= 0) return;
    const FrameConverter& converter = *converter_;
    const std::size_t framePixelBytes = static_cast<std::size_t>(PixelBytes());
    const std::size_t bytesPerPixel = static_cast<std::size_t>(converter.BytesPerPixel());
    const std::size_t rowBytes = static_cast<std::size_t>(columns) * bytesPerPixel;
    const bool identity = converter.IsIdentity();
    std::uint8_t* frame = snapshot_.data();
    const std::size_t frameStride = static_cast<std::size_t>(width) * framePixelBytes;
    // For a screen in the frame's own form the frame is the previous capture; otherwise
    // previous_ is.
    std::uint8_t* previous = identity ? frame : previous_.data();
    const std::size_t previousStride = identity ? frameStride : static_cast<std::size_t>(width) * bytesPerPixel;
    auto screenRow = [&](int y) { return image.pixels + static_cast<std::ptrdiff_t>(y) * image.rowStride; };
    // Keeps pixels [x0, x1) of row y as the previous capture and converts them into the frame.
    auto take = [&](int y, int x0, int x1) {
        const std::uint8_t* now = screenRow(y) + static_cast<std::size_t>(x0) * bytesPerPixel;
        const std::size_t count = static_cast<std::size_t>(x1 - x0);
        if (!identity) {
            std::memcpy(previous + static_cast<std::size_t>(y) * previousStride +
                            static_cast<std::size_t>(x0) * bytesPerPixel,
                        now, count * bytesPerPixel);
        }
        converter.Convert(now, static_cast<int>(count),
                          frame + static_cast<std::size_t>(y) * frameStride +
                              static_cast<std::size_t>(x0) * framePixelBytes);
    };

    if (!haveSnapshot_) {
        for (int y = 0; y < rows; ++y) take(y, 0, columns);
        changed.MarkAll();
        haveSnapshot_ = true;
        return;
    }

    const int tileColumns = (columns + kTile - 1) / kTile;
    for (int band = 0, top = 0; top < rows; ++band, top += kTile) {
        const int bottom = std::min(rows, top + kTile);
        bool bandChanged = false;
        for (int y = top; y < bottom; ++y) {
            const std::uint8_t* now = screenRow(y);
            const std::uint8_t* before = previous + static_cast<std::size_t>(y) * previousStride;
            // The whole row first: on a still screen this is all the work there is.
            if (std::memcmp(now, before, rowBytes) == 0) continue;
            for (int column = 0; column < tileColumns; ++column) {
                if (changed.IsMarked(column, band)) continue;
                const std::size_t offset = static_cast<std::size_t>(column) * kTile * bytesPerPixel;
                const std::size_t length =
                    static_cast<std::size_t>(std::min(kTile, columns - column * kTile)) * bytesPerPixel;
                if (std::memcmp(now + offset, before + offset, length) != 0) {
                    changed.Mark(column, band);
                    bandChanged = true;
                }
            }
        }
        if (!bandChanged) continue;
        // Runs of neighbouring changed tiles go as one span per row, within what the image has.
        changed.ForEachRunInRow(band, [&](const ScreenRect& run) {
            const int x1 = std::min(columns, run.Right());
            for (int y = top; y < bottom; ++y) take(y, run.x, x1);
        });
    }
}

bool FrameBuffer::ChangedSince(std::uint64_t since, TileMap& changed) const {
    if (since == 0 || since > generation_ || generation_ - since > kHistory) return false;
    for (std::uint64_t g = since + 1; g <= generation_; ++g) changed.Merge(history_[g % kHistory]);
    return true;
}

FramePixelForm FrameBuffer::ProbeFrameForm(platform::NativeScreenCopy& copy) {
    platform::ScreenImage image;
    if (!copy.Capture(image) || image.pixels == nullptr) return FramePixelForm::Rgb565;
    return FrameFormFor(image);
}

bool FrameBuffer::AllocateSnapshot(FramePixelForm form) {
    haveSnapshot_ = false;
    form_ = form;
    converter_.reset();
    if (!IsServableScreenSize(width, height)) return false;
    try {
        snapshot_.assign(FrameBytes(width, height, FrameBytesPerPixel(form)), 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

}  // namespace tessmirel
