#include "rfb/UpdateFormat.h"

namespace tessmirel {

UpdateFormat UpdateFormat::Of(const PixelFormat& format, const EncodeParameters& parameters) {
    UpdateFormat key{format, parameters};
    key.pixel.bigEndian = format.bigEndian != 0 ? 1 : 0;
    return key;
}

}  // namespace tessmirel
