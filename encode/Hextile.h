#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessmirel {

// RFB Hextile (encoding 5) of one rectangle of translated pixels with 1, 2 or 4 bytes per pixel
// (least significant byte first within a colour, as the translation stored it). `output` is
// replaced by the encoded bytes; the return value is their number. Scratch state lives in the
// call, so calls on several threads are safe.
std::size_t EncodeHextile(const std::uint8_t* pixels, int bytesPerPixel, int width, int height,
                          std::vector<std::uint8_t>& output);

// The same bytes into `out`, a buffer of `capacity` bytes that the caller keeps between calls:
// nothing is allocated or cleared. A capacity below HextileWorstCaseSize(bytesPerPixel, width,
// height) encodes nothing and returns 0, as does an empty rectangle or another pixel size.
std::size_t EncodeHextile(const std::uint8_t* pixels, int bytesPerPixel, int width, int height,
                          std::uint8_t* out, std::size_t capacity);

}  // namespace tessmirel
