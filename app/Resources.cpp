#include "app/Resources.h"

#include <map>
#include <string_view>

#include "app/PixelArt.h"

namespace tessmirel {

namespace {

// A monitor on its stand; the screen's rows (3 to 9) differ between the images.
platform::Image IdleMonitor() {
    return ImageFromRows({
        "................",
        ".00000000000000.",
        ".07777777777770.",
        ".07444444444470.",
        ".07444444444470.",
        ".07444444444470.",
        ".07444444444470.",
        ".07444444444470.",
        ".07444444444470.",
        ".07444444444470.",
        ".07777777777770.",
        ".00000000000000.",
        "......0770......",
        "....00777700....",
        "....08888880....",
        "....00000000....",
    });
}

// The same monitor, its screen lit green with arrows both ways: a viewer is connected.
platform::Image ConnectedMonitor() {
    return ImageFromRows({
        "................",
        ".00000000000000.",
        ".07777777777770.",
        ".07222222222270.",
        ".0722222222f270.",
        ".072ffffffff270.",
        ".0722222222f270.",
        ".072f2222222270.",
        ".07ffffffff2270.",
        ".072f222222aa70.",
        ".07777777777770.",
        ".00000000000000.",
        "......0770......",
        "....00777700....",
        "....08888880....",
        "....00000000....",
    });
}

// The application's own picture: the monitor with a teal screen and a white "T".
platform::Image ApplicationPicture() {
    return ImageFromRows({
        "................",
        ".00000000000000.",
        ".07777777777770.",
        ".07666666666670.",
        ".076ffffffff670.",
        ".076ffffffff670.",
        ".0766666ff66670.",
        ".0766666ff66670.",
        ".0766666ff66670.",
        ".0766666ff66670.",
        ".07777777777770.",
        ".00000000000000.",
        "......0770......",
        "....00777700....",
        "....08888880....",
        "....00000000....",
    });
}

// Capital letters 5 pixels wide and 7 high, for the logo's lettering.
const std::map<char, platform::Image>& Letters() {
    static const std::map<char, platform::Image> letters = {
        {'T', ImageFromRows({"fffff", "..f..", "..f..", "..f..", "..f..", "..f..", "..f.."})},
        {'E', ImageFromRows({"fffff", "f....", "f....", "ffff.", "f....", "f....", "fffff"})},
        {'S', ImageFromRows({".ffff", "f....", "f....", ".fff.", "....f", "....f", "ffff."})},
        {'M', ImageFromRows({"f...f", "ff.ff", "f.f.f", "f.f.f", "f...f", "f...f", "f...f"})},
        {'I', ImageFromRows({".fff.", "..f..", "..f..", "..f..", "..f..", "..f..", ".fff."})},
        {'R', ImageFromRows({"ffff.", "f...f", "f...f", "ffff.", "f.f..", "f..f.", "f...f"})},
        {'L', ImageFromRows({"f....", "f....", "f....", "f....", "f....", "f....", "fffff"})},
        {'V', ImageFromRows({"f...f", "f...f", "f...f", "f...f", "f...f", ".f.f.", "..f.."})},
        {'N', ImageFromRows({"f...f", "ff..f", "f.f.f", "f..ff", "f...f", "f...f", "f...f"})},
        {'C', ImageFromRows({".ffff", "f....", "f....", "f....", "f....", "f....", ".ffff"})},
    };
    return letters;
}

// A letter in another colour: every opaque pixel takes `argb`.
platform::Image Recoloured(const platform::Image& image, std::uint32_t argb) {
    platform::Image copy = image;
    for (std::uint32_t& pixel : copy.argb)
        if ((pixel >> 24) != 0) pixel = argb;
    return copy;
}

void DrawText(platform::Image& target, std::string_view text, int left, int top, int scale,
              std::uint32_t argb) {
    int x = left;
    for (char c : text) {
        auto letter = Letters().find(c);
        if (letter != Letters().end())
            DrawImage(target, ScaleImage(Recoloured(letter->second, argb), scale), x, top);
        x += 6 * scale;
    }
}

// 139 x 47: a navy field with a teal frame, the monitor, the name and what it is.
platform::Image Logo() {
    platform::Image logo = FilledImage(139, 47, PaletteColour(4));
    for (int x = 0; x < logo.width; ++x) {
        logo.argb[static_cast<std::size_t>(x)] = PaletteColour(6);
        logo.argb[static_cast<std::size_t>((logo.height - 1) * logo.width + x)] = PaletteColour(6);
    }
    for (int y = 0; y < logo.height; ++y) {
        logo.argb[static_cast<std::size_t>(y * logo.width)] = PaletteColour(6);
        logo.argb[static_cast<std::size_t>(y * logo.width + logo.width - 1)] = PaletteColour(6);
    }
    DrawImage(logo, ApplicationPicture(), 6, 9);
    DrawText(logo, "TESSMIREL", 28 + 1, 9 + 1, 2, PaletteColour(0));  // shadow
    DrawText(logo, "TESSMIREL", 28, 9, 2, PaletteColour(15));
    DrawText(logo, "VNC SERVER", 28, 30, 1, PaletteColour(11));
    return logo;
}

}  // namespace

platform::ResourceImages ApplicationResources() {
    platform::ResourceImages resources;
    platform::Image picture = ApplicationPicture();
    resources.icons[kApplicationIcon] = {picture, ScaleImage(picture, 2)};
    resources.icons[kIdleTrayIcon] = {IdleMonitor()};
    resources.icons[kConnectedTrayIcon] = {ConnectedMonitor()};
    resources.bitmaps[kLogoBitmap] = Logo();
    return resources;
}

}  // namespace tessmirel
