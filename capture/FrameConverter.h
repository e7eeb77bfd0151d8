#pragma once

#include <optional>
#include <variant>

#include "capture/FramePixelForm.h"
#include "capture/Rgb565Converter.h"
#include "capture/Xrgb8888Converter.h"
#include "platform/Screen.h"

namespace tessmirel {

// Turns pixels of a screen image's own form into a frame of one form: Rgb565Converter for an
// Rgb565 frame, Xrgb8888Converter for an Xrgb8888 one.
class FrameConverter {
public:
    // Nothing for a layout neither converter reads.
    static std::optional<FrameConverter> For(const platform::ScreenImage& image,
                                             FramePixelForm form);

    FramePixelForm Form() const { return form_; }
    bool SameLayout(const platform::ScreenImage& image) const;
    // Bytes of one pixel of the image.
    int BytesPerPixel() const;
    // The image is the frame's own form byte for byte: conversion is a copy, and the frame can
    // stand for the previous capture.
    bool IsIdentity() const;
    // Converts `count` image pixels at `in` to frame pixels at `out`.
    void Convert(const std::uint8_t* in, int count, std::uint8_t* out) const;

private:
    FramePixelForm form_ = FramePixelForm::Rgb565;
    std::variant<Rgb565Converter, Xrgb8888Converter> converter_;
};

// The frame form for a screen whose captures look like `image`: Xrgb8888 for 24- and 32-bit
// pixels, so that their colours stay exact; Rgb565 for 16-bit ones.
FramePixelForm FrameFormFor(const platform::ScreenImage& image);

}  // namespace tessmirel
