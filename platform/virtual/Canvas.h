#pragma once

#include <cstdint>
#include <string_view>

namespace tessmirel::platform {

// A borrowed view of RGB565 pixels (top row first, packed rows) that clips every drawing
// operation to its bounds, so callers may draw partly or wholly off the screen.
class Canvas {
public:
    Canvas(std::uint16_t* pixels, int width, int height)
        : pixels_(pixels), width_(width), height_(height) {}

    int Width() const { return width_; }
    int Height() const { return height_; }

    void Set(int x, int y, std::uint16_t colour);
    void Fill(int x, int y, int width, int height, std::uint16_t colour);
    // One line of text in the built-in font with its top left at (x, y); the glyphs' unset
    // pixels are left as they are.
    void Text(int x, int y, std::string_view text, std::uint16_t colour);

private:
    std::uint16_t* pixels_;
    int width_;
    int height_;
};

}  // namespace tessmirel::platform
