#include "capture/FrameConverter.h"

namespace tessmirel {

std::optional<FrameConverter> FrameConverter::For(const platform::ScreenImage& image,
                                                  FramePixelForm form) {
    FrameConverter converter;
    converter.form_ = form;
    if (form == FramePixelForm::Xrgb8888) {
        std::optional<Xrgb8888Converter> made = Xrgb8888Converter::For(image);
        if (!made) return std::nullopt;
        converter.converter_ = *made;
    } else {
        std::optional<Rgb565Converter> made = Rgb565Converter::For(image);
        if (!made) return std::nullopt;
        converter.converter_ = *made;
    }
    return converter;
}

bool FrameConverter::SameLayout(const platform::ScreenImage& image) const {
    return std::visit([&](const auto& c) { return c.SameLayout(image); }, converter_);
}

int FrameConverter::BytesPerPixel() const {
    return std::visit([](const auto& c) { return c.BytesPerPixel(); }, converter_);
}

bool FrameConverter::IsIdentity() const {
    const auto* rgb565 = std::get_if<Rgb565Converter>(&converter_);
    return rgb565 != nullptr && rgb565->IsIdentity();
}

void FrameConverter::Convert(const std::uint8_t* in, int count, std::uint8_t* out) const {
    std::visit([&](const auto& c) { c.Convert(in, count, out); }, converter_);
}

FramePixelForm FrameFormFor(const platform::ScreenImage& image) {
    return image.bitsPerPixel == 24 || image.bitsPerPixel == 32 ? FramePixelForm::Xrgb8888
                                                                : FramePixelForm::Rgb565;
}

}  // namespace tessmirel
