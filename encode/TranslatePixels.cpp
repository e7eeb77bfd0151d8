#include "encode/TranslatePixels.h"

#include <array>
#include <cstddef>
#include <optional>

#include "encode/PixelTranslator.h"

namespace tessmirel {
namespace {

// The translators a thread used last. A pass of the update thread serves a handful of formats,
// and each is called once per row or per run of tiles, so a few entries replaced in turn keep
// the tables built once per format.
class RecentTranslators {
public:
    const PixelTranslator& For(FramePixelForm form, const TranslationTarget& target) {
        for (const std::optional<PixelTranslator>& kept : kept_) {
            if (kept && kept->Source() == form && kept->Target() == target) return *kept;
        }
        std::optional<PixelTranslator>& slot = kept_[next_];
        next_ = (next_ + 1) % kept_.size();
        slot.emplace(form, target);
        return *slot;
    }

private:
    std::array<std::optional<PixelTranslator>, 4> kept_;
    std::size_t next_ = 0;
};

}  // namespace

int ChannelWidth(std::int32_t maximum) {
    if (maximum <= 0) return 0;
    std::int64_t m = std::int64_t{maximum} + 1;
    int width = 0;
    while (m > 1) {
        m /= 2;
        ++width;
    }
    return width;
}

bool TranslatePixels(std::uint8_t* destination, const std::uint8_t* source,
                     FramePixelForm sourceForm, int bytesPerPixel, int pixelCount,
                     std::uint8_t redShift, std::uint8_t greenShift, std::uint8_t blueShift,
                     std::uint16_t redMax, std::uint16_t greenMax, std::uint16_t blueMax,
                     bool bigEndian) {
    if (pixelCount <= 0) return true;
    if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4) return true;
    thread_local RecentTranslators recent;
    const TranslationTarget target{bytesPerPixel, redMax,     greenMax,  blueMax,
                                   redShift,      greenShift, blueShift, bigEndian};
    recent.For(sourceForm, target)
        .Translate(destination, source, static_cast<std::size_t>(pixelCount));
    return true;
}

}  // namespace tessmirel
