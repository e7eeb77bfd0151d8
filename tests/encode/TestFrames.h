#pragma once

// Synthetic frames for encoder tests, benchmarks and fuzzing: solid screens, text on a plain
// background, a desktop with windows, photographs and pure noise. Pixel values come from 8-bit
// RGB colours packed as RGB332, RGB565 or RGB888 for 1, 2 and 4 bytes per pixel, and are
// stored least significant byte first, as the translation stores them.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tessmirel::test {

enum class FrameKind { Solid, Text, Desktop, Photo, Noise };

inline const char* FrameKindName(FrameKind kind) {
    switch (kind) {
        case FrameKind::Solid:
            return "solid";
        case FrameKind::Text:
            return "text";
        case FrameKind::Desktop:
            return "desktop";
        case FrameKind::Photo:
            return "photo";
        case FrameKind::Noise:
            return "noise";
    }
    return "?";
}

inline std::uint32_t PackColour(int r, int g, int b, int bytesPerPixel) {
    const auto ur = static_cast<std::uint32_t>(r & 255);
    const auto ug = static_cast<std::uint32_t>(g & 255);
    const auto ub = static_cast<std::uint32_t>(b & 255);
    switch (bytesPerPixel) {
        case 1:
            return (ur >> 5) | ((ug >> 5) << 3) | ((ub >> 6) << 6);
        case 2:
            return ((ur >> 3) << 11) | ((ug >> 2) << 5) | (ub >> 3);
        default:
            return (ur << 16) | (ug << 8) | ub;
    }
}

class FrameBuilder {
    // Rows of 5-pixel glyphs: strokes, bowls and bars, picked per glyph and row.
    static constexpr int kGlyphRows[] = {0b01110, 0b10001, 0b10000, 0b00001, 0b11111, 0b10001,
                                         0b11110, 0b00100, 0b01010, 0b10001, 0b01110, 0b10100};
    static constexpr int kGlyphRowCount = 12;
    static constexpr int kGlyphs = 40;

public:
    FrameBuilder(int width, int height, int bytesPerPixel, std::uint32_t seed)
        : width_(width),
          height_(height),
          bpp_(bytesPerPixel),
          random_(seed),
          values_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

    void FillRect(int x, int y, int w, int h, std::uint32_t value) {
        for (int row = y; row < y + h && row < height_; ++row) {
            for (int column = x; column < x + w && column < width_; ++column) {
                if (row >= 0 && column >= 0) At(column, row) = value;
            }
        }
    }

    // Lines of text in `ink` on whatever lies beneath: 5 x 7 glyphs in 6 x 11 cells, words of
    // 2 to 9 letters, now and then a short line.
    void Text(int x, int y, int w, int h, std::uint32_t ink) {
        for (int line = y + 2; line + 11 <= y + h; line += 11) {
            const int end = Random(5) == 0 ? x + w / 2 : x + w - 6;
            int column = x + 2;
            while (column + 6 <= end) {
                const int letters = 2 + Random(8);
                for (int i = 0; i < letters && column + 6 <= end; ++i, column += 6) {
                    Glyph(column, line, Random(kGlyphs), ink);
                }
                column += 6;
            }
        }
    }

    void Glyph(int x, int y, int glyph, std::uint32_t ink) {
        for (int row = 0; row < 7; ++row) {
            const int bits = kGlyphRows[(glyph * 7 + row * 3) % kGlyphRowCount];
            for (int column = 0; column < 5; ++column) {
                if ((bits >> (4 - column)) & 1) Set(x + column, y + row, ink);
            }
        }
    }

    void Set(int x, int y, std::uint32_t value) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) At(x, y) = value;
    }

    void Photo() {
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const int noise = Random(24);
                At(x, y) =
                    PackColour(x * 255 / (width_ + 1) + noise, y * 255 / (height_ + 1) + noise,
                               (x + y) * 127 / (width_ + height_ + 1) + 2 * noise, bpp_);
            }
        }
    }

    void Noise() {
        for (auto& value : values_) value = static_cast<std::uint32_t>(random_());
    }

    void Desktop() {
        FillRect(0, 0, width_, height_, PackColour(40, 90, 140, bpp_));
        for (int i = 0; i * 56 + 40 < height_ - 24; ++i) {  // icons with their labels
            FillRect(12, 8 + i * 56, 32, 32, PackColour(230, 180, 40 + 50 * i, bpp_));
            FillRect(18, 14 + i * 56, 20, 4, PackColour(90, 60, 20, bpp_));
            Text(0, 40 + i * 56, 56, 13, PackColour(255, 255, 255, bpp_));
        }
        for (int i = 0; i < 4; ++i) {
            const int w = width_ / 3 + Random(width_ / 3 + 1);
            const int h = height_ / 3 + Random(height_ / 3 + 1);
            const int x = Random(width_ - w + 1);
            const int y = Random(height_ - h + 1);
            FillRect(x, y, w, h, PackColour(236, 233, 216, bpp_));
            FillRect(x, y, w, 18, PackColour(0, 84, 227, bpp_));
            Text(x, y + 2, w / 2, 14, PackColour(255, 255, 255, bpp_));
            FillRect(x + 4, y + 22, w - 8, h - 26, PackColour(255, 255, 255, bpp_));
            Text(x + 4, y + 22, w - 8, h - 26, PackColour(0, 0, 0, bpp_));
        }
        FillRect(0, height_ - 24, width_, 24, PackColour(36, 94, 219, bpp_));
        Text(width_ - 60, height_ - 20, 56, 14, PackColour(255, 255, 255, bpp_));
    }

    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> bytes(values_.size() * static_cast<std::size_t>(bpp_));
        for (std::size_t i = 0; i < values_.size(); ++i) {
            for (int b = 0; b < bpp_; ++b) {
                bytes[i * bpp_ + b] = static_cast<std::uint8_t>(values_[i] >> (8 * b));
            }
        }
        return bytes;
    }

    std::uint32_t& At(int x, int y) {
        return values_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                       static_cast<std::size_t>(x)];
    }

    int Random(int bound) {
        if (bound <= 1) return 0;
        return static_cast<int>(random_() % static_cast<std::uint32_t>(bound));
    }

private:
    int width_;
    int height_;
    int bpp_;
    std::mt19937 random_;
    std::vector<std::uint32_t> values_;
};

// A translated frame of `kind`, width × height pixels of bytesPerPixel bytes.
inline std::vector<std::uint8_t> MakeFrame(FrameKind kind, int width, int height, int bytesPerPixel,
                                           std::uint32_t seed) {
    FrameBuilder frame(width, height, bytesPerPixel, seed);
    switch (kind) {
        case FrameKind::Solid:
            frame.FillRect(0, 0, width, height, PackColour(200, 100, 50, bytesPerPixel));
            break;
        case FrameKind::Text:
            frame.FillRect(0, 0, width, height, PackColour(255, 255, 255, bytesPerPixel));
            frame.Text(0, 0, width, height, PackColour(0, 0, 0, bytesPerPixel));
            break;
        case FrameKind::Desktop:
            frame.Desktop();
            break;
        case FrameKind::Photo:
            frame.Photo();
            break;
        case FrameKind::Noise:
            frame.Noise();
            break;
    }
    return frame.Bytes();
}

}  // namespace tessmirel::test
