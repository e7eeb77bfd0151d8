#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tessmirel::platform {

// Failure switches: each makes one platform call of the virtual screen fail on demand.
struct VirtualScreenSwitches {
    bool noRawFrameBuffer = false;     // the raw escape answers 0
    std::uint16_t rawFormat = 1;       // the format the escape reports (FORMAT_565 = 1)
    int rawAnswersLeft = -1;           // escape answers before it stops; -1: never stops
    bool noScreenContext = false;      // no device context at all
    bool noClipBox = false;            // the context has no clip box
    bool noBitmap = false;             // bitmaps cannot be created
    int clipLeft = 0;                  // a clip box that does not start at 0
    int clipTop = 0;
};

// An in-process device with an RGB565 screen. The drawing side (tests, the built-in desktop, the
// input recorder) writes into a back buffer under deviceLock; what the screen sources read is
// the front buffer, brought up to date from the back buffer at each screen query on the
// reader's own thread, so the update thread never reads memory another thread is writing.
class VirtualDevice {
public:
    explicit VirtualDevice(int width = 240, int height = 320);

    int Width() const { return width_; }
    int Height() const { return height_; }

    void SetPixel(int x, int y, std::uint16_t rgb565);
    std::uint16_t Pixel(int x, int y) const;
    void FillRect(int x, int y, int width, int height, std::uint16_t rgb565);
    // The back buffer, top row first.
    std::vector<std::uint16_t> Pixels() const;

    VirtualScreenSwitches Switches() const;
    void SetSwitches(const VirtualScreenSwitches& switches);

    // Called by the screen backend: copies the back buffer into the front buffer and returns it.
    // Also counts down rawAnswersLeft when `rawQuery` is true; false when the escape refuses.
    bool PresentForRawQuery();
    // The escape's answer; brings the front buffer up to date only when `present` is true.
    bool AnswerRawQuery(bool present);
    void Present();
    const std::uint8_t* FrontBuffer() const { return front_.data(); }
    std::uint8_t* FrontBufferForDriver() { return front_.data(); }

    std::mutex& DeviceLock() const { return deviceLock_; }

    // The built-in desktop's reactions to input, called by the virtual input backend; what they
    // change shows on the screen at the next screen query.
    void AppendTypedCharacter(char character);
    void EraseTypedCharacter();
    std::string TypedText() const;
    void MovePointer(int x, int y);
    void SetButtons(bool left, bool right);

private:
    int width_;
    int height_;
    mutable std::mutex deviceLock_;
    std::vector<std::uint16_t> back_;
    std::vector<std::uint8_t> front_;
    VirtualScreenSwitches switches_;
    std::string typedText_;
    int pointerX_ = 0;
    int pointerY_ = 0;
    bool leftButton_ = false;
    bool rightButton_ = false;
};

}  // namespace tessmirel::platform
