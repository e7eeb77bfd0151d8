// The program itself on a 24-bit X screen (Xvfb), seen by libvncclient: a 32-bit viewer gets the
// screen's colours exactly, 8 bits a channel, and a 16-bit viewer gets each channel rounded to
// its nearest value, the low bits of every colour included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/encode/ReferenceTranslate.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/VncViewer.h"
#include "tests/support/XvfbServer.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace tessmirel {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 32;
constexpr int kCellWidth = 8;

// Colours whose low bits an RGB565 frame would lose, and the extremes.
constexpr std::uint32_t kColours[] = {0x123456, 0x0F070F, 0x808080, 0xFEFDFC,
                                      0xFFFFFF, 0x010203, 0x7F3FC1, 0x000000};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

std::uint32_t CellColour(int x) { return kColours[x / kCellWidth]; }

// Pixel (x, y) of a received framebuffer as a value of `bytes` bytes, least significant first.
std::uint32_t Received(const std::vector<std::uint8_t>& frame, int bytes, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) *
                           static_cast<std::size_t>(bytes);
    std::uint32_t v = 0;
    for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | frame[at + static_cast<std::size_t>(b)];
    return v;
}

// A 24-bit colour in a little-endian 16-bit RGB565 viewer: each channel rounded.
std::uint32_t As565(std::uint32_t colour) {
    const auto channel = [](std::uint32_t v, std::uint32_t maximum) {
        return static_cast<std::uint32_t>(test::ReferenceChannel(v & 0xFF, 8, maximum));
    };
    return (channel(colour >> 16, 31) << 11) | (channel(colour >> 8, 63) << 5) |
           channel(colour, 31);
}

class X11ColourViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::XvfbServer::Available()) GTEST_SKIP() << "needs Xvfb (package xvfb)";
        displayName_ = xvfb_.Start(kWidth, kHeight, 24);
        ASSERT_FALSE(displayName_.empty()) << xvfb_.Error();
        painter_.reset(XOpenDisplay(displayName_.c_str()));
        ASSERT_NE(painter_, nullptr) << displayName_;
        Display* d = painter_.get();
        ASSERT_EQ(DefaultDepth(d, DefaultScreen(d)), 24);
        const Window root = DefaultRootWindow(d);
        GC gc = XCreateGC(d, root, 0, nullptr);
        // The root visual of a 24-bit Xvfb is 0xRRGGBB.
        for (int i = 0; i < kWidth / kCellWidth; ++i) {
            XSetForeground(d, gc, kColours[i]);
            XFillRectangle(d, root, gc, i * kCellWidth, 0, kCellWidth, kHeight);
        }
        XFreeGC(d, gc);
        XSync(d, False);

        port_ = test::FreePort();
        test::WriteFile(
            home_.File("Tessmirel.ini"),
            "[Tessmirel]\nName =Kelvara\nSecurity =None\nPassword =\nEncoding =Hextile\n"
            "Frequency =50\nDisplay =" +
                std::to_string(int{port_} - 5900) +
                "\nSilent =1\nIcon =0\nLogging =0\nAutostart =0\n");
        server_ = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{TESSMIREL_EXECUTABLE, "--home", home_.Path(), "--screen",
                                     "x11:" + displayName_, "--input", "virtual", "--ui",
                                     "headless"},
            std::vector<std::string>{"HOME=" + home_.Path()}, home_.File("server.log"));
        ASSERT_TRUE(test::WaitUntil([&] { return test::IsListening(port_); }, 15000))
            << test::ReadFile(home_.File("server.log"));
    }

    // Connects a viewer of `format` and waits for a whole frame in which every pixel is
    // `expected` of its cell's colour.
    void ExpectScreen(const test::VncViewer::Format& format,
                      std::uint32_t (*expected)(std::uint32_t), const std::string& encodings) {
        test::VncViewer viewer;
        test::VncViewer::Options options;
        options.format = format;
        options.encodings = encodings;
        ASSERT_TRUE(viewer.Connect(port_, options));
        const int bytes = format.bitsPerPixel / 8;
        auto matches = [&] {
            const std::vector<std::uint8_t> frame = viewer.Framebuffer();
            if (frame.size() != static_cast<std::size_t>(kWidth) * kHeight * bytes) return false;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (Received(frame, bytes, x, y) != expected(CellColour(x))) return false;
            return true;
        };
        const bool exact = viewer.WaitForFrame(matches);
        ASSERT_EQ(viewer.Width(), kWidth);
        ASSERT_EQ(viewer.Height(), kHeight);
        if (!exact) {
            const std::vector<std::uint8_t> frame = viewer.Framebuffer();
            for (int i = 0; i < kWidth / kCellWidth; ++i)
                ADD_FAILURE() << std::hex << "cell " << i << ": colour " << kColours[i]
                              << " expected " << expected(kColours[i]) << " got "
                              << Received(frame, bytes, i * kCellWidth, 0);
        }
    }

    test::XvfbServer xvfb_;
    std::string displayName_;
    std::unique_ptr<Display, DisplayCloser> painter_;
    test::TemporaryDirectory home_;
    std::uint16_t port_ = 0;
    std::unique_ptr<test::ChildProcess> server_;
};

TEST_F(X11ColourViewerTest, A32BitViewerGetsTheScreensColoursExactly) {
    ExpectScreen(
        test::VncViewer::Format{}, [](std::uint32_t colour) { return colour; }, "raw");
    ExpectScreen(
        test::VncViewer::Format{}, [](std::uint32_t colour) { return colour; }, "hextile");
}

TEST_F(X11ColourViewerTest, A16BitViewerGetsEachChannelRounded) {
    test::VncViewer::Format rgb565;
    rgb565.bitsPerPixel = 16;
    rgb565.depth = 16;
    rgb565.redMax = 31;
    rgb565.greenMax = 63;
    rgb565.blueMax = 31;
    rgb565.redShift = 11;
    rgb565.greenShift = 5;
    rgb565.blueShift = 0;
    ExpectScreen(rgb565, As565, "hextile");
}

}  // namespace
}  // namespace tessmirel
