#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <thread>

#include "capture/DevCpyFrameBuffer.h"
#include "capture/RawFrameBuffer.h"
#include "platform/linux/x11/X11Screen.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/XvfbServer.h"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tessmirel::test {
namespace {

using platform::X11CaptureMode;
using test::WaitUntil;
using platform::X11Screen;

struct Colour {
    std::uint8_t red, green, blue;
};

constexpr Colour kColours[] = {
    {0x12, 0x34, 0x56}, {8, 4, 8},          {255, 255, 255},    {255, 0, 0},
    {0x0F, 0x07, 0x0F}, {0x80, 0x80, 0x80}, {0, 255, 0},        {0, 0, 255}};

// 62 pixels wide: rows of the 24-bit bitmap need two filler bytes.
constexpr int kWidth = 62;
constexpr int kHeight = 40;
constexpr int kCellWidth = 15;
constexpr int kCellHeight = 20;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The X pixel value that the visual's masks give a colour (each channel's high bits).
unsigned long PixelFor(const Visual& visual, const Colour& colour) {
    auto place = [](unsigned long mask, std::uint8_t value) {
        const int shift = std::countr_zero(mask);
        const int bits = std::popcount(mask);
        return (static_cast<unsigned long>(value >> (8 - bits)) << shift) & mask;
    };
    return place(visual.red_mask, colour.red) | place(visual.green_mask, colour.green) |
           place(visual.blue_mask, colour.blue);
}

// What the screen copy must hand out for a colour that the display stored in `depth` bits: a
// 24-bit display's colour exactly (0x00RRGGBB), a 16-bit one's as RGB565 (the display already
// dropped the low bits).
std::uint32_t Expected(int depth, const Colour& colour) {
    if (depth == 16)
        return static_cast<std::uint16_t>(((colour.red >> 3) << 11) | ((colour.green >> 2) << 5) |
                                          (colour.blue >> 3));
    return (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
}

std::uint32_t PixelOf(const FrameBuffer& source, const std::uint8_t* frame, int x, int y) {
    return source.PixelForm() == FramePixelForm::Xrgb8888 ? FramePixel32(frame, source.width, x, y)
                                                          : FramePixel(frame, source.width, x, y);
}

struct X11Case {
    int depth;
    X11CaptureMode mode;
};

class X11ScreenTest : public ::testing::TestWithParam<X11Case> {
protected:
    void SetUp() override {
        display_ = xvfb_.Start(kWidth, kHeight, GetParam().depth);
        if (display_.empty()) GTEST_SKIP() << "no Xvfb to test against: " << xvfb_.Error();
        painter_.reset(XOpenDisplay(display_.c_str()));
        ASSERT_TRUE(painter_) << display_;
        // Eight cells of known colours over a black root window.
        Display* d = painter_.get();
        const Window root = DefaultRootWindow(d);
        GC gc = XCreateGC(d, root, 0, nullptr);
        const Visual& visual = *DefaultVisual(d, DefaultScreen(d));
        XSetForeground(d, gc, 0);
        XFillRectangle(d, root, gc, 0, 0, kWidth, kHeight);
        for (int i = 0; i < 8; ++i) {
            XSetForeground(d, gc, PixelFor(visual, kColours[i]));
            XFillRectangle(d, root, gc, (i % 4) * kCellWidth, (i / 4) * kCellHeight, kCellWidth,
                           kCellHeight);
        }
        XFreeGC(d, gc);
        XSync(d, False);

        std::string error;
        screen_ = X11Screen::Open(display_, error, GetParam().mode);
        ASSERT_TRUE(screen_) << error;
    }

    void DrawPoint(int x, int y, const Colour& colour) {
        Display* d = painter_.get();
        const Window root = DefaultRootWindow(d);
        GC gc = XCreateGC(d, root, 0, nullptr);
        XSetForeground(d, gc, PixelFor(*DefaultVisual(d, DefaultScreen(d)), colour));
        XDrawPoint(d, root, gc, x, y);
        XFreeGC(d, gc);
        XSync(d, False);
    }

    // Every pixel of the frame is its cell's colour, in the form of the display's depth.
    void ExpectCells(const FrameBuffer& source, const std::uint8_t* frame) {
        ASSERT_EQ(source.PixelForm(),
                  GetParam().depth == 16 ? FramePixelForm::Rgb565 : FramePixelForm::Xrgb8888);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int cell = x / kCellWidth + 4 * (y / kCellHeight);
                const std::uint32_t expected =
                    x < 4 * kCellWidth ? Expected(GetParam().depth, kColours[cell]) : 0;
                ASSERT_EQ(PixelOf(source, frame, x, y), expected) << x << "," << y;
            }
    }

    // Captures until one is new, within a bound: a drawing reaches the copy's damage report
    // shortly after the drawing client's XSync, not always before it. False when none was.
    static bool CaptureUntilNew(FrameBuffer& source, const std::uint8_t*& frame) {
        return WaitUntil([&] { return source.GetFrame(frame); });
    }

    // Every pixel outside the white rectangle is its cell's colour.
    void ExpectCellsBut(const FrameBuffer& source, const std::uint8_t* frame, int rx, int ry, int rw, int rh) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= rx && x < rx + rw && y >= ry && y < ry + rh;
                const int cell = x / kCellWidth + 4 * (y / kCellHeight);
                const std::uint32_t expected =
                    inside ? Expected(GetParam().depth, {255, 255, 255})
                    : x < 4 * kCellWidth ? Expected(GetParam().depth, kColours[cell]) : 0;
                ASSERT_EQ(PixelOf(source, frame, x, y), expected) << x << "," << y;
            }
    }

    XvfbServer xvfb_;
    std::string display_;
    std::unique_ptr<Display, DisplayCloser> painter_;
    std::unique_ptr<X11Screen> screen_;
    CapturedLog log_;
};

TEST_P(X11ScreenTest, ScreenCopyHandsOutTheRootWindowInItsOwnDepth) {
    EXPECT_EQ(screen_->Width(), kWidth);
    EXPECT_EQ(screen_->Height(), kHeight);
    EXPECT_EQ(screen_->UsesSharedMemory(), GetParam().mode == X11CaptureMode::Auto);

    DevCpyFrameBuffer source(*screen_, log_.Log());
    ASSERT_TRUE(source.Init(0));
    EXPECT_EQ(source.width, kWidth);
    EXPECT_EQ(source.height, kHeight);
    const std::uint8_t* frame = nullptr;
    ASSERT_TRUE(source.GetFrame(frame));
    ExpectCells(source, frame);
    EXPECT_FALSE(source.GetFrame(frame));
    EXPECT_FALSE(source.ChangedTiles().Any());

    // One changed pixel marks its tile alone, in either depth, and reaches the frame exactly.
    DrawPoint(kWidth - 1, kHeight - 1, {255, 255, 255});
    EXPECT_TRUE(CaptureUntilNew(source, frame));
    EXPECT_EQ(PixelOf(source, frame, kWidth - 1, kHeight - 1), Expected(GetParam().depth, {255, 255, 255}));
    EXPECT_EQ(source.ChangedTiles().MarkedCount(), 1u);
    EXPECT_TRUE(source.ChangedTiles().IsMarked((kWidth - 1) / 16, (kHeight - 1) / 16));
    // A change in the low bits of one channel, which an RGB565 frame could not tell apart, is
    // a change of a 24-bit screen.
    if (GetParam().depth == 24) {
        DrawPoint(3, 3, {0x12, 0x35, 0x56});  // in the first cell, of colour 0x123456
        EXPECT_TRUE(CaptureUntilNew(source, frame));
        EXPECT_EQ(PixelOf(source, frame, 3, 3), 0x123556u);
        EXPECT_EQ(PixelOf(source, frame, 4, 3), 0x123456u);
        EXPECT_EQ(source.ChangedTiles().MarkedCount(), 1u);
        EXPECT_TRUE(source.ChangedTiles().IsMarked(0, 0));
    }
    EXPECT_EQ(log_.Text(), "");
}

// The DAMAGE extension says what was drawn: a still screen is neither grabbed nor compared, and a
// drawn rectangle is grabbed alone (its rows through MIT-SHM, the rectangle itself through
// XGetImage) and marks its own tiles.
TEST_P(X11ScreenTest, DamageGrabsOnlyWhatWasDrawn) {
    ASSERT_TRUE(screen_->UsesDamage());
    DevCpyFrameBuffer source(*screen_, log_.Log());
    ASSERT_TRUE(source.Init(0));
    const std::uint8_t* frame = nullptr;
    ASSERT_TRUE(source.GetFrame(frame));
    const platform::X11GrabStatistics first = screen_->GrabStatistics();
    EXPECT_EQ(first.lastWidth * first.lastHeight, kWidth * kHeight);

    for (int pass = 0; pass < 3; ++pass) EXPECT_FALSE(source.GetFrame(frame));
    EXPECT_EQ(screen_->GrabStatistics().grabs, first.grabs);
    EXPECT_EQ(screen_->GrabStatistics().captures, first.captures + 3);
    EXPECT_EQ(source.UnchangedByDamageCount(), 3u);

    Display* d = painter_.get();
    GC gc = XCreateGC(d, DefaultRootWindow(d), 0, nullptr);
    XSetForeground(d, gc, PixelFor(*DefaultVisual(d, DefaultScreen(d)), {255, 255, 255}));
    XFillRectangle(d, DefaultRootWindow(d), gc, 20, 25, 10, 6);
    XFreeGC(d, gc);
    XSync(d, False);

    ASSERT_TRUE(CaptureUntilNew(source, frame));
    const platform::X11GrabStatistics drawn = screen_->GrabStatistics();
    EXPECT_EQ(drawn.grabs, first.grabs + 1);
    EXPECT_EQ(drawn.lastY, 25);
    EXPECT_EQ(drawn.lastHeight, 6);
    if (GetParam().mode == X11CaptureMode::Auto) {
        EXPECT_EQ(drawn.lastX, 0);
        EXPECT_EQ(drawn.lastWidth, kWidth);
    } else {
        EXPECT_EQ(drawn.lastX, 20);
        EXPECT_EQ(drawn.lastWidth, 10);
    }
    const std::uint32_t white = Expected(GetParam().depth, {255, 255, 255});
    EXPECT_EQ(PixelOf(source, frame, 20, 25), white);
    EXPECT_EQ(PixelOf(source, frame, 29, 30), white);
    ExpectCellsBut(source, frame, 20, 25, 10, 6);
    EXPECT_EQ(source.ChangedTiles().MarkedCount(), 1u);
    EXPECT_TRUE(source.ChangedTiles().IsMarked(1, 1));

    // Drawing the same pixels again is damage without a change: grabbed, compared, not new.
    DrawPoint(20, 25, {255, 255, 255});
    EXPECT_TRUE(WaitUntil([&] {
        EXPECT_FALSE(source.GetFrame(frame));
        return screen_->GrabStatistics().grabs == first.grabs + 2;
    }));
    EXPECT_EQ(screen_->GrabStatistics().lastHeight, 1);
    EXPECT_FALSE(source.GetFrame(frame));
    EXPECT_EQ(screen_->GrabStatistics().grabs, first.grabs + 2);
    ExpectCellsBut(source, frame, 20, 25, 10, 6);
    EXPECT_EQ(log_.Text(), "");
}

// Every copy of one screen shares its X connection, and each is told of its own damage: a copy
// started beside another (as each new viewer's source is, before the shared one is handed out)
// leaves the other's notifications alone, so both see the same drawing.
TEST_P(X11ScreenTest, EachCopyIsToldOfItsOwnDamage) {
    DevCpyFrameBuffer first(*screen_, log_.Log());
    ASSERT_TRUE(first.Init(0));
    const std::uint8_t* frame = nullptr;
    ASSERT_TRUE(first.GetFrame(frame));
    DevCpyFrameBuffer second(*screen_, log_.Log());
    ASSERT_TRUE(second.Init(0));
    ASSERT_TRUE(second.GetFrame(frame));
    EXPECT_FALSE(first.GetFrame(frame));

    DrawPoint(40, 30, {255, 255, 255});
    ASSERT_TRUE(CaptureUntilNew(second, frame));
    // The second copy's round trips to the server have brought the first one's notification
    // in as well; it is still there for the first copy to take.
    const std::uint64_t grabs = screen_->GrabStatistics().grabs;
    EXPECT_TRUE(first.GetFrame(frame));
    EXPECT_EQ(screen_->GrabStatistics().grabs, grabs + 1);
    EXPECT_EQ(PixelOf(first, frame, 40, 30), Expected(GetParam().depth, {255, 255, 255}));
}

TEST_P(X11ScreenTest, OffersNoRawFrameBuffer) {
    RawFrameBuffer source(*screen_, log_.Log());
    EXPECT_FALSE(source.Init(0));
    EXPECT_EQ(log_.Text(), "#FB -> Init Raw Framebuffer!\n#FB ExtEscape failed!\n");
}

// Viewers' sources copy from their own threads; the one connection is shared under a lock.
TEST_P(X11ScreenTest, SeveralSourcesCopyAtOnce) {
    std::vector<std::unique_ptr<DevCpyFrameBuffer>> sources;
    for (int i = 0; i < 3; ++i) {
        sources.push_back(std::make_unique<DevCpyFrameBuffer>(*screen_, log_.Log()));
        ASSERT_TRUE(sources.back()->Init(0));
    }
    std::vector<const std::uint8_t*> frames(sources.size(), nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < sources.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 10; ++round) sources[i]->GetFrame(frames[i]);
        });
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < sources.size(); ++i) ExpectCells(*sources[i], frames[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, X11ScreenTest,
    ::testing::Values(X11Case{16, X11CaptureMode::Auto}, X11Case{16, X11CaptureMode::Plain},
                      X11Case{24, X11CaptureMode::Auto}, X11Case{24, X11CaptureMode::Plain}),
    [](const auto& test) {
        return "Depth" + std::to_string(test.param.depth) +
               (test.param.mode == X11CaptureMode::Auto ? "Shm" : "Plain");
    });

TEST(X11Screen, DisplayThatDoesNotOpenIsAnError) {
    std::string error;
    EXPECT_EQ(X11Screen::Open(":98765", error), nullptr);
    EXPECT_NE(error.find(":98765"), std::string::npos) << error;
}

}  // namespace
}  // namespace tessmirel::test
