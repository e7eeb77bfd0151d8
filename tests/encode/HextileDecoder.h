#pragma once

// A Hextile (RFB encoding 5) decoder for tests, written from RFC 6143 alone and independent of
// the encoder. It is deliberately stricter than the RFC requires: after a Raw tile it treats
// background and foreground as unknown, and after a tile with coloured subrectangles the
// foreground, so that decoding also proves the encoder never leans on colours a more forgetful
// viewer might not keep. Any malformed or truncated input, a subrectangle outside its tile, or
// bytes left over make the decode fail.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessmirel::test {

class HextileDecoder {
public:
    HextileDecoder(std::span<const std::uint8_t> data, int bytesPerPixel, int width, int height)
        : data_(data),
          bpp_(static_cast<std::size_t>(bytesPerPixel)),
          width_(width),
          height_(height) {}

    // The rectangle's pixels, rows of width pixels of bytesPerPixel bytes from the top, or
    // nothing when the data is not a valid encoding of such a rectangle (see Error()).
    std::optional<std::vector<std::uint8_t>> Decode() {
        if (width_ < 0 || height_ < 0 || bpp_ == 0) {
            Fail("bad rectangle");
            return std::nullopt;
        }
        pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * bpp_,
                       0);
        for (int y = 0; y < height_; y += 16) {
            for (int x = 0; x < width_; x += 16) {
                const int tw = width_ - x < 16 ? width_ - x : 16;
                const int th = height_ - y < 16 ? height_ - y : 16;
                if (!DecodeTile(x, y, tw, th)) return std::nullopt;
            }
        }
        if (position_ != data_.size()) {
            Fail("trailing bytes");
            return std::nullopt;
        }
        return pixels_;
    }

    const std::string& Error() const { return error_; }

private:
    using Colour = std::vector<std::uint8_t>;

    bool DecodeTile(int x, int y, int tw, int th) {
        std::uint8_t subencoding = 0;
        if (!ReadByte(subencoding)) return false;
        if (subencoding & 0x01) return DecodeRawTile(x, y, tw, th);
        if (subencoding & 0x02) {
            if (!ReadColour(background_)) return false;
        }
        if (background_.empty()) return Fail("no background in force");
        const bool coloured = (subencoding & 0x10) != 0;
        if (subencoding & 0x04) {
            if (!ReadColour(foreground_)) return false;
        }
        Fill(x, y, 0, 0, tw, th, background_);
        if ((subencoding & 0x08) == 0) return true;
        if (!coloured && foreground_.empty()) return Fail("no foreground in force");
        std::uint8_t count = 0;
        if (!ReadByte(count)) return false;
        for (int i = 0; i < count; ++i) {
            if (!DecodeSubrect(x, y, tw, th, coloured)) return false;
        }
        if (coloured) foreground_.clear();
        return true;
    }

    bool DecodeRawTile(int x, int y, int tw, int th) {
        const std::size_t rowBytes = static_cast<std::size_t>(tw) * bpp_;
        if (data_.size() - position_ < rowBytes * static_cast<std::size_t>(th)) {
            return Fail("raw tile truncated");
        }
        for (int row = 0; row < th; ++row) {
            std::memcpy(&pixels_[Offset(x, y + row)], data_.data() + position_, rowBytes);
            position_ += rowBytes;
        }
        background_.clear();
        foreground_.clear();
        return true;
    }

    bool DecodeSubrect(int x, int y, int tw, int th, bool coloured) {
        Colour colour = foreground_;
        if (coloured && !ReadColour(colour)) return false;
        std::uint8_t position = 0;
        std::uint8_t size = 0;
        if (!ReadByte(position) || !ReadByte(size)) return false;
        const int sx = position >> 4;
        const int sy = position & 15;
        const int sw = (size >> 4) + 1;
        const int sh = (size & 15) + 1;
        if (sx + sw > tw || sy + sh > th) return Fail("subrectangle outside its tile");
        Fill(x, y, sx, sy, sw, sh, colour);
        return true;
    }

    void Fill(int tileX, int tileY, int sx, int sy, int sw, int sh, const Colour& colour) {
        for (int row = sy; row < sy + sh; ++row) {
            for (int column = sx; column < sx + sw; ++column) {
                std::memcpy(&pixels_[Offset(tileX + column, tileY + row)], colour.data(), bpp_);
            }
        }
    }

    std::size_t Offset(int x, int y) const {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                static_cast<std::size_t>(x)) *
               bpp_;
    }

    bool ReadByte(std::uint8_t& value) {
        if (position_ >= data_.size()) return Fail("truncated");
        value = data_[position_++];
        return true;
    }

    bool ReadColour(Colour& colour) {
        if (data_.size() - position_ < bpp_) return Fail("colour truncated");
        colour.assign(data_.begin() + static_cast<std::ptrdiff_t>(position_),
                      data_.begin() + static_cast<std::ptrdiff_t>(position_ + bpp_));
        position_ += bpp_;
        return true;
    }

    bool Fail(const std::string& why) {
        if (error_.empty()) error_ = why + " at byte " + std::to_string(position_);
        return false;
    }

    std::span<const std::uint8_t> data_;
    std::size_t bpp_;
    int width_;
    int height_;
    std::size_t position_ = 0;
    Colour background_;
    Colour foreground_;
    std::vector<std::uint8_t> pixels_;
    std::string error_;
};

inline std::optional<std::vector<std::uint8_t>> DecodeHextile(std::span<const std::uint8_t> data,
                                                              int bytesPerPixel, int width,
                                                              int height,
                                                              std::string* error = nullptr) {
    HextileDecoder decoder(data, bytesPerPixel, width, height);
    auto pixels = decoder.Decode();
    if (error != nullptr) *error = decoder.Error();
    return pixels;
}

}  // namespace tessmirel::test
