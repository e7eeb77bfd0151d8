#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "capture/DevCpyFrameBuffer.h"
#include "capture/RawFrameBuffer.h"
#include "platform/virtual/VirtualDevice.h"
#include "platform/virtual/VirtualScreen.h"
#include "tests/capture/CaptureTestSupport.h"

namespace tessmirel::test {
namespace {

// The server's threads around one device: an input thread draws and types, an accept thread
// starts new sources, and the update thread reads frames. Under ThreadSanitizer this shows that
// no thread reads memory another one writes.
TEST(VirtualDeviceThreads, InputAndNewViewersWhileTheUpdateThreadReads) {
    platform::VirtualDevice device(120, 90, true);
    device.FreezeClock(0);
    platform::VirtualScreen screen(device);
    CapturedLog log;
    RawFrameBuffer raw(screen, log.Log());
    DevCpyFrameBuffer copy(screen, log.Log());
    ASSERT_TRUE(raw.Init(0));
    ASSERT_TRUE(copy.Init(0));

    std::atomic<bool> inputDone{false};
    std::thread input([&] {
        for (int i = 0; i < 400; ++i) {
            device.MovePointer(i % 120, i % 90);
            device.SetButtons(i % 3 == 0, i % 5 == 0);
            if (i % 7 == 0) device.AppendTypedCharacter(static_cast<char>('a' + i % 26));
            if (i % 11 == 0) device.EraseTypedCharacter();
            device.FillRect(i % 100, i % 70, 9, 9, static_cast<std::uint16_t>(i * 97));
        }
        inputDone = true;
    });
    std::thread accept([&] {
        for (int i = 0; i < 40; ++i) {
            RawFrameBuffer viewerRaw(screen, log.Log());
            DevCpyFrameBuffer viewerCopy(screen, log.Log());
            EXPECT_TRUE(viewerRaw.Init(0));
            EXPECT_TRUE(viewerCopy.Init(0));
        }
    });

    int frames = 0;
    const std::uint8_t* pixels = nullptr;
    // At least one read, however soon the input thread is done.
    do {
        raw.GetFrame(pixels);
        copy.GetFrame(pixels);
        ++frames;
    } while (!inputDone.load());
    input.join();
    accept.join();

    // At rest, both sources hand out exactly what the screen shows.
    std::vector<std::uint16_t> shown = device.ComposedPixels();
    const std::uint8_t* rawFrame = nullptr;
    const std::uint8_t* copyFrame = nullptr;
    raw.GetFrame(rawFrame);
    copy.GetFrame(copyFrame);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            ASSERT_EQ(FramePixelAs565(raw, rawFrame, x, y), shown[y * 120 + x]) << x << "," << y;
            ASSERT_EQ(FramePixelAs565(copy, copyFrame, x, y), shown[y * 120 + x]) << x << "," << y;
        }
    EXPECT_GT(frames, 0);
}

}  // namespace
}  // namespace tessmirel::test
