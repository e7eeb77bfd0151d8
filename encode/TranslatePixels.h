#pragma once

#include <cstdint>

namespace tessmirel {

// Bits of a colour channel whose maximum is `maximum`: floor(log2(max + 1)), 0 for 0. A maximum
// of 255 gives 8; wider 16-bit maxima give their width (65535 gives 16).
int ChannelWidth(std::int32_t maximum);

// Turns pixelCount RGB565 pixels (least significant byte first) into the viewer's format:
// each channel's top bits reduced to its width, placed at its shift, stored in bytesPerPixel
// bytes (1, 2 or 4), least significant byte first unless bigEndian. A channel wider than 8 bits
// takes the 8-bit value shifted up to its width. Other pixel sizes write nothing. Returns true.
bool TranslatePixels(std::uint8_t* destination, const std::uint8_t* source, int bytesPerPixel,
                     int pixelCount, std::uint8_t redShift, std::uint8_t greenShift,
                     std::uint8_t blueShift, std::uint16_t redMax, std::uint16_t greenMax,
                     std::uint16_t blueMax, bool bigEndian);

}  // namespace tessmirel
