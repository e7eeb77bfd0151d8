#pragma once

#include <cstdint>

#include "encode/EncodeParameters.h"
#include "encode/PixelFormat.h"

namespace tessmirel {

// What, besides the frame, decides the bytes of an update: the viewer's pixel format and the
// encoding with its levels. Viewers whose UpdateFormat compares equal share every encoding of
// the same frame.
struct UpdateFormat {
    PixelFormat pixel;
    EncodeParameters parameters;

    bool operator==(const UpdateFormat&) const = default;
    // The byte-order flag is kept as 0 or 1, so two viewers that say "big-endian" with
    // different nonzero bytes share their encodings.
    static UpdateFormat Of(const PixelFormat& format, const EncodeParameters& parameters);
    int BytesPerPixel() const { return pixel.bitsPerPixel / 8; }
    std::int32_t Encoding() const { return parameters.encoding; }
};

}  // namespace tessmirel
