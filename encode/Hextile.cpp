#include "encode/Hextile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "encode/HextileBound.h"
#include "encode/HextileTile.h"

namespace tessmirel {
namespace {

using namespace hextile;

// Colours in force, carried from tile to tile within one rectangle.
template <typename Pixel>
struct InForce {
    bool backgroundSet = false;
    bool foregroundSet = false;
    Pixel background{};
    Pixel foreground{};
};

template <typename Pixel>
class TileWriter {
public:
    TileWriter(const std::uint8_t* pixels, int width, std::uint8_t* out)
        : pixels_(pixels), width_(width), out_(out) {}

    void Encode(int tileX, int tileY, int tileWidth, int tileHeight) {
        CopyTile(tileX, tileY, tileWidth, tileHeight);
        const std::size_t start = position_;
        out_[position_++] = 0;
        const int count = tileWidth * tileHeight;
        const TileColours<Pixel> colours = ClassifyTile(tile_, count);
        std::uint8_t subencoding = 0;
        if (!state_.backgroundSet || state_.background != colours.background) {
            state_.backgroundSet = true;
            state_.background = colours.background;
            subencoding |= kBackgroundSpecified;
            Write(colours.background);
        }
        if (!colours.solid) {
            subencoding |= kAnySubrects;
            subencoding |= ChooseForeground(colours);
            const std::size_t written =
                EncodeSubrects(tile_, out_ + position_, tileWidth, tileHeight, state_.background,
                               colours.twoColour);
            if (written == 0) {
                GoRaw(start, count);
                return;
            }
            position_ += written;
        }
        out_[start] = subencoding;
    }

    std::size_t Position() const { return position_; }

private:
    void CopyTile(int tileX, int tileY, int tileWidth, int tileHeight) {
        const std::size_t stride = static_cast<std::size_t>(width_) * sizeof(Pixel);
        const std::uint8_t* row = pixels_ + static_cast<std::size_t>(tileY) * stride +
                                  static_cast<std::size_t>(tileX) * sizeof(Pixel);
        if (tileWidth == kTileSize) {
            // A copy of constant size becomes a few vector moves.
            for (int y = 0; y < tileHeight; ++y, row += stride) {
                std::memcpy(tile_ + y * kTileSize, row, kTileSize * sizeof(Pixel));
            }
            return;
        }
        const std::size_t rowBytes = static_cast<std::size_t>(tileWidth) * sizeof(Pixel);
        for (int y = 0; y < tileHeight; ++y, row += stride) {
            std::memcpy(tile_ + y * tileWidth, row, rowBytes);
        }
    }

    std::uint8_t ChooseForeground(const TileColours<Pixel>& colours) {
        if (!colours.twoColour) {
            state_.foregroundSet = false;
            return kSubrectsColoured;
        }
        if (state_.foregroundSet && state_.foreground == colours.foreground) return 0;
        state_.foregroundSet = true;
        state_.foreground = colours.foreground;
        Write(colours.foreground);
        return kForegroundSpecified;
    }

    // Whatever followed the subencoding byte is overwritten by the tile's pixels, and a decoder
    // may hold no colours in force after a raw tile.
    void GoRaw(std::size_t start, int count) {
        out_[start] = kRaw;
        state_.backgroundSet = false;
        state_.foregroundSet = false;
        const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Pixel);
        std::memcpy(out_ + start + 1, tile_, bytes);
        position_ = start + 1 + bytes;
    }

    void Write(Pixel value) {
        WritePixel(out_ + position_, value);
        position_ += sizeof(Pixel);
    }

    const std::uint8_t* pixels_;
    int width_;
    std::uint8_t* out_;
    std::size_t position_ = 0;
    InForce<Pixel> state_;
    Pixel tile_[kMaxTilePixels];
};

template <typename Pixel>
std::size_t EncodeTiles(const std::uint8_t* pixels, int width, int height, std::uint8_t* out) {
    TileWriter<Pixel> writer(pixels, width, out);
    for (int y = 0; y < height; y += kTileSize) {
        const int tileHeight = std::min(kTileSize, height - y);
        for (int x = 0; x < width; x += kTileSize) {
            writer.Encode(x, y, std::min(kTileSize, width - x), tileHeight);
        }
    }
    return writer.Position();
}

}  // namespace

std::size_t EncodeHextile(const std::uint8_t* pixels, int bytesPerPixel, int width, int height,
                          std::uint8_t* out, std::size_t capacity) {
    if (width <= 0 || height <= 0) return 0;
    if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4) return 0;
    // Sized for the largest form of every tile, so no content can write past it.
    if (out == nullptr || capacity < HextileWorstCaseSize(bytesPerPixel, width, height)) return 0;
    switch (bytesPerPixel) {
        case 1:
            return EncodeTiles<std::uint8_t>(pixels, width, height, out);
        case 2:
            return EncodeTiles<std::uint16_t>(pixels, width, height, out);
        default:
            return EncodeTiles<std::uint32_t>(pixels, width, height, out);
    }
}

std::size_t EncodeHextile(const std::uint8_t* pixels, int bytesPerPixel, int width, int height,
                          std::vector<std::uint8_t>& output) {
    output.clear();
    if (width <= 0 || height <= 0) return 0;
    if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4) return 0;
    // A frame too large to hold its worst case is encoded as nothing rather than let the
    // failure escape.
    try {
        output.resize(HextileWorstCaseSize(bytesPerPixel, width, height));
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    const std::size_t size = EncodeHextile(pixels, bytesPerPixel, width, height, output.data(), output.size());
    output.resize(size);
    return size;
}

}  // namespace tessmirel
