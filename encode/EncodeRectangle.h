#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessmirel {

inline constexpr std::uint8_t kEncodingRaw = 0;
inline constexpr std::uint8_t kEncodingHextile = 5;

// Raw: the translated pixels themselves, no copy.
std::span<const std::uint8_t> EncodeRaw(std::span<const std::uint8_t> pixels, int bytesPerPixel,
                                        int width, int height);

// Encodes one rectangle of translated pixels (rows of width pixels from the top). Returns the
// bytes to send: for Raw a view of `pixels`, for Hextile (1, 2 or 4 bytes per pixel) a view of
// `output`, which the call fills. An encoding or pixel size it cannot encode gives an empty view.
std::span<const std::uint8_t> EncodeRectangle(std::uint8_t encoding,
                                              std::span<const std::uint8_t> pixels,
                                              int bytesPerPixel, int width, int height,
                                              std::vector<std::uint8_t>& output);

}  // namespace tessmirel
