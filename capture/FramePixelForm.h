#pragma once

namespace tessmirel {

// How the pixels of a source's frame are stored. A source states its form at Init() and keeps
// it for its life; every consumer of the frame (change detection, the translation into viewer
// formats, the encoders) reads the frame in that form.
// - Rgb565: each pixel a 16-bit value, red in bits 15-11, green in 10-5, blue in 4-0, stored
//   least significant byte first. The form of 16-bit screens (the raw frame buffer, the virtual
//   device, 16-bit X and framebuffer displays).
// - Xrgb8888: each pixel a 32-bit value 0x00RRGGBB (8 bits per channel, bits 31-24 always 0),
//   stored least significant byte first, so the bytes of a pixel are blue, green, red, 0. The
//   form of 24- and 32-bit screens and of the 24-bit bitmap copy, which keeps their colours
//   exact.
// Both forms lay the frame out as packed rows of `width` pixels from the top row down.
enum class FramePixelForm { Rgb565, Xrgb8888 };

// Bytes of one frame pixel: 2 for Rgb565, 4 for Xrgb8888.
constexpr int FrameBytesPerPixel(FramePixelForm form) {
    return form == FramePixelForm::Xrgb8888 ? 4 : 2;
}

}  // namespace tessmirel
