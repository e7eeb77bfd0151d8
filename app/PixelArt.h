#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/ImageResource.h"

namespace tessmirel {

// Drawing in the 16 colours of the classic palette. A picture is rows of characters: "." is
// transparent, "0" to "9" and "a" to "f" name the palette's colours.
inline constexpr std::uint32_t kTransparent = 0x00000000;
std::uint32_t PaletteColour(int index);

// An image from equal-length rows; a character outside the alphabet counts as transparent.
platform::Image ImageFromRows(std::initializer_list<std::string_view> rows);
// Every pixel scaled up by `factor` in both directions.
platform::Image ScaleImage(const platform::Image& image, int factor);
// Draws `source` into `target` with its top-left corner at (left, top); transparent pixels of
// the source and pixels outside the target are skipped.
void DrawImage(platform::Image& target, const platform::Image& source, int left, int top);
// A width x height image filled with one colour.
platform::Image FilledImage(int width, int height, std::uint32_t argb);

}  // namespace tessmirel
