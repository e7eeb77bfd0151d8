#pragma once

#include <cstdint>

#include "capture/FramePixelForm.h"

namespace tessmirel {

// Bits of a colour channel whose maximum is `maximum`: floor(log2(max + 1)), 0 for 0. A maximum
// of 255 gives 8; wider 16-bit maxima give their width (65535 gives 16).
int ChannelWidth(std::int32_t maximum);

// Turns pixelCount frame pixels of `sourceForm` into the viewer's format: each channel brought
// to its maximum (a wider channel repeats its bits, so white stays white; a narrower one takes
// the nearest value, see ScaleChannel() in encode/PixelTranslator.h), placed at its shift (bits
// beyond the pixel's width are dropped), stored in bytesPerPixel bytes (1, 2 or 4), least
// significant byte first unless bigEndian. Other pixel sizes write nothing. Returns true.
//
// Each thread keeps the translators of the last few formats it used, so calls for one row or
// one run of tiles at a time cost no table building.
bool TranslatePixels(std::uint8_t* destination, const std::uint8_t* source,
                     FramePixelForm sourceForm, int bytesPerPixel, int pixelCount,
                     std::uint8_t redShift, std::uint8_t greenShift, std::uint8_t blueShift,
                     std::uint16_t redMax, std::uint16_t greenMax, std::uint16_t blueMax,
                     bool bigEndian);

// The same from an RGB565 frame.
inline bool TranslatePixels(std::uint8_t* destination, const std::uint8_t* source,
                            int bytesPerPixel, int pixelCount, std::uint8_t redShift,
                            std::uint8_t greenShift, std::uint8_t blueShift, std::uint16_t redMax,
                            std::uint16_t greenMax, std::uint16_t blueMax, bool bigEndian) {
    return TranslatePixels(destination, source, FramePixelForm::Rgb565, bytesPerPixel, pixelCount,
                           redShift, greenShift, blueShift, redMax, greenMax, blueMax, bigEndian);
}

}  // namespace tessmirel
