#include "bench/encodings/ScreenScenes.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace tessmirel::bench {
namespace {

// Smooth value noise: a lattice of random values every `cell` pixels, interpolated.
class ValueNoise {
public:
    ValueNoise(int width, int height, int cell, std::uint32_t seed)
        : cell_(cell),
          columns_(width / cell + 2),
          values_(static_cast<std::size_t>(columns_) * (height / cell + 2)) {
        std::mt19937 random(seed);
        for (auto& value : values_) value = static_cast<float>(random() % 1000) / 1000.0f;
    }
    float At(int x, int y) const {
        const float fx = static_cast<float>(x) / cell_, fy = static_cast<float>(y) / cell_;
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        const float tx = Smooth(fx - ix), ty = Smooth(fy - iy);
        const float top = Lerp(Value(ix, iy), Value(ix + 1, iy), tx);
        const float bottom = Lerp(Value(ix, iy + 1), Value(ix + 1, iy + 1), tx);
        return Lerp(top, bottom, ty);
    }

private:
    static float Smooth(float t) { return t * t * (3 - 2 * t); }
    static float Lerp(float a, float b, float t) { return a + (b - a) * t; }
    float Value(int x, int y) const { return values_[static_cast<std::size_t>(y) * columns_ + x]; }

    int cell_;
    int columns_;
    std::vector<float> values_;
};

std::uint32_t PhotoPixel(int x, int y, const ValueNoise& large, const ValueNoise& middle,
                         const ValueNoise& small, std::mt19937& grain) {
    const float l = large.At(x, y), m = middle.At(x, y), s = small.At(x, y);
    const int noise = static_cast<int>(grain() % 9) - 4;
    auto channel = [noise](float v) {
        const int c = static_cast<int>(v * 255.0f) + noise;
        return static_cast<std::uint32_t>(c < 0 ? 0 : c > 255 ? 255 : c);
    };
    const std::uint32_t r = channel(0.55f * l + 0.30f * m + 0.15f * s);
    const std::uint32_t g = channel(0.35f * l + 0.45f * m + 0.20f * s);
    const std::uint32_t b = channel(0.60f * (1 - l) + 0.25f * s + 0.15f * m);
    return r << 16 | g << 8 | b;
}

// Lines of a terminal: words of 2 to 9 letters, now and then a short or empty line.
std::vector<std::string> TextLines(int count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line;
        const int length = random() % 5 == 0 ? 0 : 20 + static_cast<int>(random() % 100);
        while (static_cast<int>(line.size()) < length) {
            const int letters = 2 + static_cast<int>(random() % 8);
            for (int k = 0; k < letters; ++k)
                line.push_back(static_cast<char>('a' + random() % 26));
            line.push_back(' ');
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

const char* SceneName(Scene scene) { return scene == Scene::Photo ? "photo" : "text"; }

ScreenScenes::ScreenScenes(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

ScreenScenes::~ScreenScenes() {
    if (display_ == nullptr) return;
    if (pixmap_ != 0) XFreePixmap(display_, pixmap_);
    XCloseDisplay(display_);
}

bool ScreenScenes::Show(Scene scene, int width, int height) {
    if (display_ == nullptr) return false;
    const int screen = DefaultScreen(display_);
    const Window root = RootWindow(display_, screen);
    if (pixmap_ != 0) XFreePixmap(display_, pixmap_);
    pixmap_ =
        XCreatePixmap(display_, root, static_cast<unsigned>(width), static_cast<unsigned>(height),
                      static_cast<unsigned>(DefaultDepth(display_, screen)));
    GC gc = XCreateGC(display_, pixmap_, 0, nullptr);
    bool shown = true;
    if (scene == Scene::Photo) {
        XImage* image =
            XCreateImage(display_, DefaultVisual(display_, screen),
                         static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, 0, nullptr,
                         static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        image->data = static_cast<char*>(
            std::malloc(static_cast<std::size_t>(image->bytes_per_line) * height));
        const ValueNoise large(width, height, 256, 1), middle(width, height, 48, 2),
            small(width, height, 9, 3);
        std::mt19937 grain(4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                XPutPixel(image, x, y, PhotoPixel(x, y, large, middle, small, grain));
        }
        XPutImage(display_, pixmap_, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
        XDestroyImage(image);  // frees the data as well
    } else {
        XSetForeground(display_, gc, WhitePixel(display_, screen));
        XFillRectangle(display_, pixmap_, gc, 0, 0, static_cast<unsigned>(width),
                       static_cast<unsigned>(height));
        XFontStruct* font = XLoadQueryFont(display_, "fixed");
        if (font == nullptr) {
            shown = false;
        } else {
            XSetFont(display_, gc, font->fid);
            XSetForeground(display_, gc, BlackPixel(display_, screen));
            const int lineHeight = font->ascent + font->descent;
            const std::vector<std::string> lines = TextLines(height / lineHeight, 5);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                XDrawString(display_, pixmap_, gc, 2,
                            font->ascent + static_cast<int>(i) * lineHeight, lines[i].c_str(),
                            static_cast<int>(lines[i].size()));
            }
            XFreeFont(display_, font);
        }
    }
    XFreeGC(display_, gc);
    XSetWindowBackgroundPixmap(display_, root, pixmap_);
    XClearWindow(display_, root);
    XSync(display_, False);
    return shown;
}

std::vector<std::uint8_t> ScreenScenes::Capture(int width, int height) {
    if (display_ == nullptr) return {};
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long value = XGetPixel(image, x, y);
            std::uint8_t* out = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            out[0] = static_cast<std::uint8_t>(value);
            out[1] = static_cast<std::uint8_t>(value >> 8);
            out[2] = static_cast<std::uint8_t>(value >> 16);
            out[3] = 0;
        }
    }
    XDestroyImage(image);
    return pixels;
}

}  // namespace tessmirel::bench
