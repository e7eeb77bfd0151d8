#pragma once

#include "capture/FramePixelForm.h"
#include "encode/PixelFormat.h"

namespace tessmirel {

// The viewer pixel format that holds a frame of `form` exactly, as a server may announce it in
// ServerInit: for Xrgb8888 32 bits per pixel of depth 24, little-endian true colour, maxima 255
// and shifts 16, 8, 0 (the frame's own bytes); for Rgb565 16 bits per pixel of depth 16,
// little-endian true colour, maxima 31, 63, 31 and shifts 11, 5, 0.
PixelFormat NaturalPixelFormat(FramePixelForm form);

}  // namespace tessmirel
