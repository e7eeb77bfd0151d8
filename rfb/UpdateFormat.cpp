#include "rfb/UpdateFormat.h"

namespace tessmirel {

UpdateFormat UpdateFormat::Of(const PixelFormat& format, std::uint8_t encoding) {
    UpdateFormat key;
    key.bitsPerPixel = format.bitsPerPixel;
    key.bigEndian = format.bigEndian != 0 ? 1 : 0;
    key.redMax = format.redMax;
    key.greenMax = format.greenMax;
    key.blueMax = format.blueMax;
    key.redShift = format.redShift;
    key.greenShift = format.greenShift;
    key.blueShift = format.blueShift;
    key.encoding = encoding;
    return key;
}

}  // namespace tessmirel
