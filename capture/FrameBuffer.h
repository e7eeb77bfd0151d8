#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "capture/FramePixelForm.h"
#include "capture/Rgb565Converter.h"
#include "capture/TileMap.h"
#include "platform/Platform.h"

namespace tessmirel {

// A screen source. It always hands out the framebuffer pixel form: 16-bit RGB565 values, least
// significant byte first, packed rows of `width` pixels from the top.
//
// The server owns one source per screen and shares it between all the viewers of that screen
// (RfbServer::ChooseFrameBuffer); its update thread captures it once per pass. Each capture is
// compared with the previous one in the form the screen gave it (the display memory's RGB565,
// the X image, the 24-bit bitmap), tile by tile, before anything is converted: an unchanged
// screen costs one comparison, and only changed tiles are converted into the frame.
//
// Init() runs on the thread that adopts a viewer, before any other thread sees the source;
// width and height do not change afterwards and may be read by any thread. Capture(), GetFrame()
// and everything that reads the frame or the tile maps run on the update thread only, so there
// is no lock.
class FrameBuffer {
public:
    virtual ~FrameBuffer() = default;

    // True when the source can serve frames; the server destroys it otherwise.
    virtual bool Init(platform::WindowHandle window) = 0;

    // One capture: brings the frame up to date and records which tiles changed. Returns whether
    // the caller must treat the frame as new: the first capture, any change since the previous
    // capture, and any capture whose refresh failed (the frame then stays as it was). Each
    // such capture begins a new generation.
    bool Capture();

    // Capture(), then `pixels` set to the frame (width x height pixels).
    // The frame belongs to the source and stays valid and unchanged until the next capture or
    // the source's destruction.
    bool GetFrame(const std::uint8_t*& pixels);

    // The form of the frame's pixels, stated by Init() and fixed afterwards (Rgb565 before it).
    FramePixelForm PixelForm() const { return form_; }
    // Bytes of one frame pixel: FrameBytesPerPixel(PixelForm()).
    int PixelBytes() const { return FrameBytesPerPixel(form_); }
    // The frame (width x height pixels); a black frame until the first successful capture.
    const std::uint8_t* Frame() const { return snapshot_.data(); }
    // Counts the captures that returned true; 0 before the first. The frame of a generation is
    // what Frame() holds until the next generation begins.
    std::uint64_t Generation() const { return generation_; }
    // Tiles that the last capture changed (all of them on the first).
    const TileMap& ChangedTiles() const { return *lastChanged_; }
    // Adds to `changed` (a map of this screen's size) the tiles changed from the frame of
    // generation `since` to the current one. False when `since` is 0, in the future, or too
    // far back for the source to remember: the caller then treats every tile as changed.
    bool ChangedSince(std::uint64_t since, TileMap& changed) const;
    // Captures made so far (for tests and benchmarks).
    std::uint64_t CaptureCount() const { return captures_; }

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pixelStride = 0;
    std::int32_t rowStride = 0;
    std::int32_t bitsPerPixel = 0;
    platform::WindowHandle window = 0;

protected:
    // Captures the screen: either points `capturedImage` at the capture in the screen's own form,
    // or leaves it empty and has `sourcePixels` hold the screen in the framebuffer pixel form.
    // False when the screen could not be read this time.
    virtual bool Refresh() = 0;

    // Called by Init() once width, height and pixelStride are known: makes the frame a black
    // frame of that size, so that no capture allocates it and it is always whole. False for a
    // size no source serves or when the memory cannot be had.
    bool AllocateSnapshot();

    // The current screen in the framebuffer pixel form (display memory or the source's own).
    const std::uint8_t* sourcePixels = nullptr;
    // The current screen in its own form, when Refresh() sets it; cleared before each refresh.
    platform::ScreenImage capturedImage;

private:
    static constexpr std::size_t kHistory = 8;

    // Compares `image` with the previous capture, marks the changed tiles in `changed`, keeps
    // them as the previous capture and converts them into the frame.
    void CompareAndConvert(const platform::ScreenImage& image, TileMap& changed);
    bool PrepareFor(const platform::ScreenImage& image);

    FramePixelForm form_ = FramePixelForm::Rgb565;
    std::vector<std::uint8_t> snapshot_;
    bool haveSnapshot_ = false;
    // The previous capture in the screen's own form (packed rows), when that is not RGB565: then
    // the frame itself is the previous capture.
    std::vector<std::uint8_t> previous_;
    std::optional<Rgb565Converter> converter_;

    std::uint64_t generation_ = 0;
    std::uint64_t captures_ = 0;
    // The changed tiles of the last kHistory generations, generation g at g % kHistory; the
    // last capture's own map, also when it began no generation, is lastChanged_.
    std::array<TileMap, kHistory> history_;
    TileMap scratch_;
    TileMap noTiles_;
    const TileMap* lastChanged_ = &noTiles_;
};

}  // namespace tessmirel
