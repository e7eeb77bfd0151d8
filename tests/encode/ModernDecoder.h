#pragma once

// A small decoder for the rectangles the encoders write (Raw, Hextile, ZRLE and Tight, whose
// JPEG rectangles it only skips), written from the protocol's description for the round-trip checks
// of the unit tests and the fuzz target. It keeps one connection's inflate streams, so it decodes a
// run of updates as a viewer does. Every length is checked; malformed input gives an error, never a
// crash.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "encode/PixelFormat.h"
#include "tests/encode/HextileDecoder.h"

namespace tessmirel::test {

class Inflater {
public:
    Inflater() { ok_ = inflateInit(&stream_) == Z_OK; }
    ~Inflater() {
        if (ok_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates all of `in` (one sync-flushed piece); false on a zlib error or more than `limit`
    // bytes of output.
    bool Inflate(const std::uint8_t* in, std::size_t size, std::size_t limit,
                 std::vector<std::uint8_t>& out) {
        out.clear();
        if (!ok_) return false;
        stream_.next_in = const_cast<Bytef*>(in);
        stream_.avail_in = static_cast<uInt>(size);
        std::uint8_t chunk[16384];
        while (stream_.avail_in > 0) {
            stream_.next_out = chunk;
            stream_.avail_out = sizeof chunk;
            const int result = inflate(&stream_, Z_SYNC_FLUSH);
            if (result != Z_OK && result != Z_BUF_ERROR) return false;
            const std::size_t produced = sizeof chunk - stream_.avail_out;
            if (out.size() + produced > limit) return false;
            out.insert(out.end(), chunk, chunk + produced);
            if (result == Z_BUF_ERROR && produced == 0) return false;
        }
        return true;
    }

private:
    z_stream stream_{};
    bool ok_ = false;
};

class ModernDecoder {
public:
    ModernDecoder(int width, int height, const PixelFormat& format)
        : width_(width),
          height_(height),
          format_(format),
          bpp_(format.bitsPerPixel / 8),
          frame_(static_cast<std::size_t>(width) * height * (format.bitsPerPixel / 8)) {}

    const std::vector<std::uint8_t>& Frame() const { return frame_; }
    // Tight JPEG rectangles seen; their areas are not decoded.
    int JpegRectangles() const { return jpegRectangles_; }

    // Decodes `count` rectangles from `bytes` (no FramebufferUpdate header); "" or the error.
    std::string Decode(const std::vector<std::uint8_t>& bytes, int count) {
        in_ = &bytes;
        position_ = 0;
        for (int i = 0; i < count; ++i) {
            const std::string error = Rectangle();
            if (!error.empty()) return error;
        }
        return position_ == bytes.size() ? "" : "bytes left over";
    }

private:
    bool Take(std::size_t n, const std::uint8_t*& at) {
        if (in_->size() - position_ < n) return false;
        at = in_->data() + position_;
        position_ += n;
        return true;
    }
    bool U8(unsigned& v) {
        const std::uint8_t* at;
        if (!Take(1, at)) return false;
        v = at[0];
        return true;
    }
    bool U16(unsigned& v) {
        const std::uint8_t* at;
        if (!Take(2, at)) return false;
        v = static_cast<unsigned>(at[0] << 8 | at[1]);
        return true;
    }
    bool U32(std::uint32_t& v) {
        unsigned high, low;
        if (!U16(high) || !U16(low)) return false;
        v = static_cast<std::uint32_t>(high << 16 | low);
        return true;
    }

    std::uint8_t* At(int x, int y) {
        return frame_.data() + (static_cast<std::size_t>(y) * width_ + x) * bpp_;
    }

    std::string Rectangle() {
        unsigned x, y, w, h;
        std::uint32_t encoding;
        if (!U16(x) || !U16(y) || !U16(w) || !U16(h) || !U32(encoding)) return "short header";
        if (x + w > static_cast<unsigned>(width_) || y + h > static_cast<unsigned>(height_)) {
            return "rectangle beyond the screen";
        }
        if (w == 0 || h == 0) return encoding == 0 ? "" : "an empty rectangle not sent raw";
        rx_ = static_cast<int>(x);
        ry_ = static_cast<int>(y);
        rw_ = static_cast<int>(w);
        rh_ = static_cast<int>(h);
        switch (encoding) {
            case 0:
                return RawRectangle();
            case 5:
                return HextileRectangle();
            case 7:
                return TightRectangle();
            case 16:
                return ZrleRectangle();
            default:
                return "unknown encoding " + std::to_string(encoding);
        }
    }

    std::string RawRectangle() {
        const std::uint8_t* data;
        const std::size_t row = static_cast<std::size_t>(rw_) * bpp_;
        if (!Take(row * rh_, data)) return "short raw data";
        for (int y = 0; y < rh_; ++y) std::memcpy(At(rx_, ry_ + y), data + y * row, row);
        return "";
    }

    std::string HextileRectangle() {
        // The Hextile decoder wants exactly the rectangle's bytes: find them by decoding the
        // longest prefix that works is not possible, so the encoders' Hextile rectangles are
        // decoded from the rest of the input, which must then be this rectangle alone.
        std::vector<std::uint8_t> rest(in_->begin() + static_cast<std::ptrdiff_t>(position_),
                                       in_->end());
        std::string error;
        const auto decoded = DecodeHextile(rest, bpp_, rw_, rh_, &error);
        if (!decoded) return "hextile: " + error;
        position_ = in_->size();
        const std::size_t row = static_cast<std::size_t>(rw_) * bpp_;
        for (int y = 0; y < rh_; ++y) std::memcpy(At(rx_, ry_ + y), decoded->data() + y * row, row);
        return "";
    }

    // ZRLE's compact pixel: its first byte within the pixel and its size.
    void CompactPixel(int& first, int& size) const {
        first = 0;
        size = bpp_;
        if (format_.trueColour == 0 || format_.bitsPerPixel != 32 || format_.depth > 24) return;
        auto bits = [](unsigned m, unsigned s) -> std::uint64_t {
            return m == 0 ? 0 : s >= 32 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(m) << s;
        };
        const std::uint64_t used = bits(format_.redMax, format_.redShift) |
                                   bits(format_.greenMax, format_.greenShift) |
                                   bits(format_.blueMax, format_.blueShift);
        const bool big = format_.bigEndian != 0;
        if (used < (1ull << 24)) {
            first = big ? 1 : 0;
            size = 3;
        } else if ((used & 0xFF) == 0 && used < (1ull << 32)) {
            first = big ? 0 : 1;
            size = 3;
        }
    }

    std::string ZrleRectangle() {
        std::uint32_t length;
        const std::uint8_t* data;
        if (!U32(length) || !Take(length, data)) return "short zrle data";
        std::vector<std::uint8_t> plain;
        const std::size_t limit = static_cast<std::size_t>(rw_) * rh_ * bpp_ * 2 + 4096;
        if (!streams_[0].Inflate(data, length, limit, plain)) return "zrle inflate";
        int first, size;
        CompactPixel(first, size);
        std::size_t at = 0;
        for (int ty = 0; ty < rh_; ty += 64) {
            for (int tx = 0; tx < rw_; tx += 64) {
                const std::string error =
                    ZrleTile(plain, at, rx_ + tx, ry_ + ty, std::min(64, rw_ - tx),
                             std::min(64, rh_ - ty), first, size);
                if (!error.empty()) return error;
            }
        }
        return at == plain.size() ? "" : "zrle data left over";
    }

    static bool Get(const std::vector<std::uint8_t>& p, std::size_t& at, std::size_t n,
                    const std::uint8_t*& out) {
        if (p.size() - at < n) return false;
        out = p.data() + at;
        at += n;
        return true;
    }

    void PutCompact(int x, int y, const std::uint8_t* c, int first, int size) {
        std::uint8_t* pixel = At(x, y);
        std::memset(pixel, 0, bpp_);
        std::memcpy(pixel + first, c, size);
    }

    static bool RunLength(const std::vector<std::uint8_t>& p, std::size_t& at, int& length) {
        length = 1;
        const std::uint8_t* b;
        do {
            if (!Get(p, at, 1, b)) return false;
            length += *b;
            if (length > 64 * 64) return false;
        } while (*b == 255);
        return true;
    }

    std::string ZrleTile(const std::vector<std::uint8_t>& p, std::size_t& at, int x, int y, int w,
                         int h, int first, int size) {
        const std::uint8_t* b;
        if (!Get(p, at, 1, b)) return "zrle: no subencoding";
        const unsigned type = *b;
        const int count = w * h;
        std::vector<const std::uint8_t*> pixels(static_cast<std::size_t>(count));
        std::vector<const std::uint8_t*> palette;
        const unsigned paletteSize =
            type >= 130 ? type - 128 : (type >= 2 && type <= 127 ? type : 0);
        for (unsigned i = 0; i < paletteSize; ++i) {
            if (!Get(p, at, static_cast<std::size_t>(size), b)) return "zrle: short palette";
            palette.push_back(b);
        }
        if (type == 0) {
            for (auto& pixel : pixels) {
                if (!Get(p, at, static_cast<std::size_t>(size), pixel)) return "zrle: short raw";
            }
        } else if (type == 1) {
            if (!Get(p, at, static_cast<std::size_t>(size), b)) return "zrle: short solid";
            for (auto& pixel : pixels) pixel = b;
        } else if (type <= 16) {
            const int bits = type <= 2 ? 1 : type <= 4 ? 2 : 4;
            for (int row = 0; row < h; ++row) {
                const std::size_t rowBytes = (static_cast<std::size_t>(w) * bits + 7) / 8;
                if (!Get(p, at, rowBytes, b)) return "zrle: short packed";
                for (int column = 0; column < w; ++column) {
                    const int bit = column * bits;
                    const unsigned index =
                        (b[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                    if (index >= paletteSize) return "zrle: index beyond palette";
                    pixels[static_cast<std::size_t>(row * w + column)] = palette[index];
                }
            }
        } else if (type == 128 || type >= 130) {
            for (int i = 0; i < count;) {
                const std::uint8_t* colour;
                int length = 1;
                if (type == 128) {
                    if (!Get(p, at, static_cast<std::size_t>(size), colour) ||
                        !RunLength(p, at, length)) {
                        return "zrle: short run";
                    }
                } else {
                    if (!Get(p, at, 1, b)) return "zrle: short palette run";
                    if ((*b & 0x7F) >= paletteSize) return "zrle: run index beyond palette";
                    colour = palette[*b & 0x7F];
                    if ((*b & 0x80) != 0 && !RunLength(p, at, length))
                        return "zrle: short run length";
                }
                if (length > count - i) return "zrle: run beyond tile";
                for (int k = 0; k < length; ++k) pixels[static_cast<std::size_t>(i++)] = colour;
            }
        } else {
            return "zrle: bad subencoding " + std::to_string(type);
        }
        for (int i = 0; i < count; ++i)
            PutCompact(x + i % w, y + i / w, pixels[static_cast<std::size_t>(i)], first, size);
        return "";
    }

    bool ThreeByteTpixel() const {
        return format_.bitsPerPixel == 32 && format_.depth == 24 && format_.redMax == 255 &&
               format_.greenMax == 255 && format_.blueMax == 255;
    }

    // A TPIXEL back to the pixel's bytes.
    void PutTpixel(std::uint8_t* pixel, const std::uint8_t* t) const {
        if (!ThreeByteTpixel()) {
            std::memcpy(pixel, t, bpp_);
            return;
        }
        auto place = [](unsigned c, unsigned s) -> std::uint32_t { return s >= 32 ? 0 : c << s; };
        const std::uint32_t value = place(t[0], format_.redShift) |
                                    place(t[1], format_.greenShift) |
                                    place(t[2], format_.blueShift);
        for (int i = 0; i < 4; ++i) {
            pixel[format_.bigEndian != 0 ? 3 - i : i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }

    bool CompactLength(std::size_t& length) {
        length = 0;
        for (int i = 0; i < 3; ++i) {
            unsigned b;
            if (!U8(b)) return false;
            length |= static_cast<std::size_t>(i < 2 ? b & 0x7F : b) << (7 * i);
            if (i < 2 && (b & 0x80) == 0) break;
        }
        return true;
    }

    std::string TightRectangle() {
        if (rw_ > 2048 || static_cast<long>(rw_) * rh_ > 65536) return "tight rectangle too large";
        unsigned control;
        if (!U8(control)) return "tight: no control";
        if ((control & 0x0F) != 0) return "tight: stream reset";  // the encoders never reset
        control >>= 4;
        const int tsize = ThreeByteTpixel() ? 3 : bpp_;
        const std::uint8_t* b;
        if (control == 8) {
            if (!Take(static_cast<std::size_t>(tsize), b)) return "tight: short fill";
            for (int y = 0; y < rh_; ++y) {
                for (int x = 0; x < rw_; ++x) PutTpixel(At(rx_ + x, ry_ + y), b);
            }
            return "";
        }
        if (control == 9) {  // JPEG: skipped, its area left as it was
            std::size_t length;
            if (!CompactLength(length) || !Take(length, b)) return "tight: short jpeg";
            ++jpegRectangles_;
            return "";
        }
        if (control > 7) return "tight: bad control";
        const int stream = static_cast<int>(control & 3);
        unsigned filter = 0;
        if ((control & 4) != 0 && !U8(filter)) return "tight: no filter";
        if (filter > 1) return "tight: filter not made by the encoders";
        std::vector<const std::uint8_t*> palette;
        int bits = tsize * 8;
        if (filter == 1) {
            unsigned n;
            if (!U8(n) || n < 1) return "tight: bad palette size";
            for (unsigned i = 0; i <= n; ++i) {
                if (!Take(static_cast<std::size_t>(tsize), b)) return "tight: short palette";
                palette.push_back(b);
            }
            bits = n == 1 ? 1 : 8;
        }
        const std::size_t rowBytes = (static_cast<std::size_t>(rw_) * bits + 7) / 8;
        const std::size_t size = rowBytes * rh_;
        std::vector<std::uint8_t> data;
        if (size < 12) {
            if (!Take(size, b)) return "tight: short raw data";
            data.assign(b, b + size);
        } else {
            std::size_t length;
            if (!CompactLength(length) || !Take(length, b)) return "tight: short data";
            if (!streams_[1 + stream].Inflate(b, length, size, data)) return "tight inflate";
            if (data.size() != size) return "tight: data size";
        }
        for (int y = 0; y < rh_; ++y) {
            const std::uint8_t* row = data.data() + y * rowBytes;
            for (int x = 0; x < rw_; ++x) {
                const std::uint8_t* t;
                if (filter == 0) {
                    t = row + static_cast<std::size_t>(x) * tsize;
                } else {
                    const unsigned index = bits == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
                    if (index >= palette.size()) return "tight: index beyond palette";
                    t = palette[index];
                }
                PutTpixel(At(rx_ + x, ry_ + y), t);
            }
        }
        return "";
    }

    int width_, height_;
    PixelFormat format_;
    int bpp_;
    std::vector<std::uint8_t> frame_;
    const std::vector<std::uint8_t>* in_ = nullptr;
    std::size_t position_ = 0;
    int rx_ = 0, ry_ = 0, rw_ = 0, rh_ = 0;
    std::array<Inflater, 5> streams_;
    int jpegRectangles_ = 0;
};

}  // namespace tessmirel::test
