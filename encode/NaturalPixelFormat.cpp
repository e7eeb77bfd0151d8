#include "encode/NaturalPixelFormat.h"

namespace tessmirel {

PixelFormat NaturalPixelFormat(FramePixelForm form) {
    PixelFormat format;
    format.bigEndian = 0;
    format.trueColour = 1;
    if (form == FramePixelForm::Xrgb8888) {
        format.bitsPerPixel = 32;
        format.depth = 24;
        format.redMax = 255;
        format.greenMax = 255;
        format.blueMax = 255;
        format.redShift = 16;
        format.greenShift = 8;
        format.blueShift = 0;
    } else {
        format.bitsPerPixel = 16;
        format.depth = 16;
        format.redMax = 31;
        format.greenMax = 63;
        format.blueMax = 31;
        format.redShift = 11;
        format.greenShift = 5;
        format.blueShift = 0;
    }
    return format;
}

}  // namespace tessmirel
