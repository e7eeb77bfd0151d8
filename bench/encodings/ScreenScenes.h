#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace tessmirel::bench {

enum class Scene { Photo, Text };

const char* SceneName(Scene scene);

// Shows a scene on an X display's root window, as its background, so that it stays while any
// server reads the screen: a photograph-like image (smooth shapes at several scales with fine
// grain, no two neighbours alike) or a terminal-like page of text in the core "fixed" font,
// black on white. Keeps its connection to the display while it lives.
class ScreenScenes {
public:
    explicit ScreenScenes(const std::string& display);
    ~ScreenScenes();
    ScreenScenes(const ScreenScenes&) = delete;
    ScreenScenes& operator=(const ScreenScenes&) = delete;

    bool Connected() const { return display_ != nullptr; }
    // False when the image or font cannot be had.
    bool Show(Scene scene, int width, int height);
    // The root window's pixels now, as 32-bit little-endian 0x00RRGGBB values; empty on failure.
    std::vector<std::uint8_t> Capture(int width, int height);

private:
    _XDisplay* display_ = nullptr;
    unsigned long pixmap_ = 0;
};

}  // namespace tessmirel::bench
