#pragma once

#include <cstdint>

#include "platform/Screen.h"

namespace tessmirel::platform {

// How a wl_shm buffer of `format` holds its pixels: fills bitsPerPixel and the three channel
// masks of `image` (values least significant byte first, as every wl_shm format is stored) and
// leaves the rest alone. False for a format the frame cannot be made from (planar, indexed,
// 64-bit or unknown ones); alpha and padding bits are not looked at.
bool DescribeShmFormat(std::uint32_t format, ScreenImage& image);

// The format's name for messages ("XRGB8888", or the number when it has none here).
const char* ShmFormatName(std::uint32_t format);

}  // namespace tessmirel::platform
