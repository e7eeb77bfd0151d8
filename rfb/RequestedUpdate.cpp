#include "rfb/RequestedUpdate.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "capture/TileRectangles.h"
#include "encode/EncodeRectangle.h"
#include "encode/TranslatePixels.h"

namespace tessmirel {

namespace {

constexpr std::size_t kSourceBytesPerPixel = 2;

void AppendU16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace

void RequestedUpdate::TakeFrame(const std::uint8_t* frame, bool frameChanged, int width, int height) {
    if (width != width_ || height != height_ || previous_.empty()) {
        width_ = width;
        height_ = height;
        columns_ = (width + kChangeTileSize - 1) / kChangeTileSize;
        rows_ = (height + kChangeTileSize - 1) / kChangeTileSize;
        const std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                       kSourceBytesPerPixel;
        previous_.assign(frame, frame + frameBytes);
        // The viewer has nothing of this screen yet.
        unsent_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 1);
        return;
    }
    if (frameChanged) MarkChangedTiles(frame);
}

void RequestedUpdate::MarkChangedTiles(const std::uint8_t* frame) {
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * kSourceBytesPerPixel;
    for (int y = 0; y < height_; ++y) {
        const std::size_t rowStart = static_cast<std::size_t>(y) * rowBytes;
        std::uint8_t* marks = unsent_.data() + static_cast<std::size_t>(y / kChangeTileSize) *
                                                   static_cast<std::size_t>(columns_);
        for (int column = 0; column < columns_; ++column) {
            const std::size_t offset = rowStart + static_cast<std::size_t>(column) * kChangeTileSize *
                                                      kSourceBytesPerPixel;
            const std::size_t length =
                static_cast<std::size_t>(std::min(kChangeTileSize, width_ - column * kChangeTileSize)) *
                kSourceBytesPerPixel;
            if (std::memcmp(previous_.data() + offset, frame + offset, length) == 0) continue;
            marks[column] = 1;
            std::memcpy(previous_.data() + offset, frame + offset, length);
        }
    }
}

bool RequestedUpdate::Build(const std::uint8_t* frame, bool frameChanged, int width, int height,
                            const PendingRequests& requests, const PixelFormat& format,
                            std::uint8_t encoding, std::vector<std::uint8_t>& message) {
    TakeFrame(frame, frameChanged, width, height);
    // The tiles to send: unsent ones that touch the incremental region and are not already
    // covered by the non-incremental region, which goes out whole.
    sending_.assign(unsent_.size(), 0);
    bool anyTile = false;
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                                      static_cast<std::size_t>(column);
            const ScreenRect tile{column * kChangeTileSize, row * kChangeTileSize,
                                  std::min(kChangeTileSize, width_ - column * kChangeTileSize),
                                  std::min(kChangeTileSize, height_ - row * kChangeTileSize)};
            if (Contains(requests.full, tile)) {
                unsent_[index] = 0;
                continue;
            }
            if (unsent_[index] != 0 && Intersects(requests.incremental, tile)) {
                sending_[index] = 1;
                anyTile = true;
            }
        }
    }
    rectangles_.clear();
    if (!requests.full.Empty()) rectangles_.push_back(requests.full);
    if (anyTile) {
        std::vector<ScreenRect> changed = MergeTiles(sending_, columns_, rows_, width_, height_);
        rectangles_.insert(rectangles_.end(), changed.begin(), changed.end());
        for (std::size_t i = 0; i < sending_.size(); ++i)
            if (sending_[i] != 0) unsent_[i] = 0;
    }
    if (rectangles_.empty()) return false;

    message.clear();
    message.push_back(0);  // FramebufferUpdate
    message.push_back(0);  // padding
    AppendU16(message, static_cast<int>(rectangles_.size()));
    for (const ScreenRect& rect : rectangles_) AppendRectangle(frame, rect, format, encoding, message);
    return true;
}

void RequestedUpdate::AppendRectangle(const std::uint8_t* frame, const ScreenRect& rect,
                                      const PixelFormat& format, std::uint8_t encoding,
                                      std::vector<std::uint8_t>& message) {
    const int bytesPerPixel = format.bitsPerPixel / 8;
    const std::size_t rowBytes = static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(bytesPerPixel);
    translated_.resize(rowBytes * static_cast<std::size_t>(rect.height));
    for (int row = 0; row < rect.height; ++row) {
        const std::uint8_t* source =
            frame + (static_cast<std::size_t>(rect.y + row) * static_cast<std::size_t>(width_) +
                     static_cast<std::size_t>(rect.x)) *
                        kSourceBytesPerPixel;
        TranslatePixels(translated_.data() + static_cast<std::size_t>(row) * rowBytes, source,
                        bytesPerPixel, rect.width, format.redShift, format.greenShift,
                        format.blueShift, format.redMax, format.greenMax, format.blueMax,
                        format.bigEndian != 0);
    }
    std::span<const std::uint8_t> encoded =
        EncodeRectangle(encoding, translated_, bytesPerPixel, rect.width, rect.height, encoded_);
    AppendU16(message, rect.x);
    AppendU16(message, rect.y);
    AppendU16(message, rect.width);
    AppendU16(message, rect.height);
    message.insert(message.end(), {0, 0, 0, encoding});
    message.insert(message.end(), encoded.begin(), encoded.end());
}

}  // namespace tessmirel
