#pragma once

// The Hextile encoder's steps written out plainly, pixel by pixel, with no shortcuts: the oracle
// that the optimised encoder must match byte for byte. Colours are compared as values of
// bytesPerPixel bytes and written back byte for byte.

#include <cstdint>
#include <cstring>
#include <vector>

namespace tessmirel::test {

class ReferenceHextile {
public:
    ReferenceHextile(const std::uint8_t* pixels, int bpp, int width, int height)
        : pixels_(pixels), bpp_(bpp), width_(width), height_(height) {}

    std::vector<std::uint8_t> Encode() {
        out_.clear();
        for (int y = 0; y < height_; y += 16) {
            for (int x = 0; x < width_; x += 16) {
                Tile(x, y, width_ - x < 16 ? width_ - x : 16, height_ - y < 16 ? height_ - y : 16);
            }
        }
        return out_;
    }

private:
    std::uint32_t At(int x, int y) const {
        std::uint32_t v = 0;
        std::memcpy(&v, pixels_ + (static_cast<std::size_t>(y) * width_ + x) * bpp_, bpp_);
        return v;
    }

    void Put(std::uint32_t v) {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &v, 4);
        out_.insert(out_.end(), bytes, bytes + bpp_);
    }

    void Tile(int tx, int ty, int tw, int th) {
        std::vector<std::uint32_t> tile;
        for (int y = 0; y < th; ++y) {
            for (int x = 0; x < tw; ++x) tile.push_back(At(tx + x, ty + y));
        }
        const std::size_t start = out_.size();
        out_.push_back(0);
        // Classify: one pass, stopping at a third colour.
        bool solid = true;
        bool two = true;
        const std::uint32_t first = tile[0];
        std::uint32_t second = 0;
        int n1 = 0;
        int n2 = 0;
        for (std::uint32_t p : tile) {
            if (p == first) {
                ++n1;
            } else if (solid) {
                solid = false;
                second = p;
                ++n2;
            } else if (p == second) {
                ++n2;
            } else {
                two = false;
                break;
            }
        }
        const std::uint32_t bg = n1 > n2 ? first : second;
        const std::uint32_t fg = n1 > n2 ? second : first;
        std::uint8_t sub = 0;
        if (!bgSet_ || bg_ != bg) {
            bgSet_ = true;
            bg_ = bg;
            sub |= 0x02;
            Put(bg);
        }
        if (!solid) {
            sub |= 0x08;
            if (two) {
                if (!fgSet_ || fg_ != fg) {
                    fgSet_ = true;
                    fg_ = fg;
                    sub |= 0x04;
                    Put(fg);
                }
            } else {
                fgSet_ = false;
                sub |= 0x10;
            }
            if (!Subrects(tile, tw, th, bg, two)) {
                out_.resize(start);
                out_.push_back(0x01);
                for (std::uint32_t p : tile) Put(p);
                bgSet_ = false;
                fgSet_ = false;
                return;
            }
        }
        out_[start] = sub;
    }

    bool Subrects(const std::vector<std::uint32_t>& tile, int tw, int th, std::uint32_t bg,
                  bool two) {
        std::vector<std::uint8_t> covered(tile.size(), 0);
        const std::size_t countAt = out_.size();
        out_.push_back(0);
        int count = 0;
        for (int y = 0; y < th; ++y) {
            for (int x = 0; x < tw; ++x) {
                const std::uint32_t k = tile[y * tw + x];
                if (k == bg || covered[y * tw + x]) continue;
                int w = 1;
                while (x + w < tw && tile[y * tw + x + w] == k) ++w;
                int h = 1;
                while (y + h < th) {
                    bool all = true;
                    for (int i = 0; i < w; ++i) all = all && tile[(y + h) * tw + x + i] == k;
                    if (!all) break;
                    ++h;
                }
                ++count;
                if (!two && count >= 128) return false;
                if (two && count >= 255) return false;
                if (!two) Put(k);
                out_.push_back(static_cast<std::uint8_t>((x << 4) | y));
                out_.push_back(static_cast<std::uint8_t>(((w - 1) << 4) | (h - 1)));
                for (int dy = 0; dy < h; ++dy) {
                    for (int dx = 0; dx < w; ++dx) covered[(y + dy) * tw + x + dx] = 1;
                }
            }
        }
        out_[countAt] = static_cast<std::uint8_t>(count);
        return true;
    }

    const std::uint8_t* pixels_;
    int bpp_;
    int width_;
    int height_;
    std::vector<std::uint8_t> out_;
    bool bgSet_ = false;
    bool fgSet_ = false;
    std::uint32_t bg_ = 0;
    std::uint32_t fg_ = 0;
};

inline std::vector<std::uint8_t> EncodeHextileReference(const std::uint8_t* pixels, int bpp,
                                                        int width, int height) {
    return ReferenceHextile(pixels, bpp, width, height).Encode();
}

}  // namespace tessmirel::test
