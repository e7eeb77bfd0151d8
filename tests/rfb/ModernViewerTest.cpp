// A real viewer (libvncclient, a decoder we did not write) against the modern protocol: RFB 3.8,
// the encoding the viewer prefers, requested updates. The framebuffer it builds must equal the
// screen pixel for pixel in the lossless encodings, in every format, and come within a small
// error with JPEG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/support/VirtualServer.h"
#include "tests/support/VncViewer.h"

namespace tessmirel {
namespace {

using test::VirtualServer;
using test::VncViewer;

std::vector<std::uint8_t> ExpectedFrame(platform::VirtualDevice& device, const VncViewer::Format& format) {
    std::vector<std::uint8_t> frame;
    for (std::uint16_t pixel : device.ComposedPixels()) {
        std::vector<std::uint8_t> bytes = test::ExpectedPixelBytes(pixel, format);
        frame.insert(frame.end(), bytes.begin(), bytes.end());
    }
    return frame;
}

struct ModernCase {
    const char* name;
    VncViewer::Format format;
    const char* encodings;
    int qualityLevel;  // -1: lossless, the frame must be exact
};

constexpr VncViewer::Format kBgr233{8, 8, false, 7, 7, 3, 0, 3, 6};
constexpr VncViewer::Format kRgb565{16, 16, false, 31, 63, 31, 11, 5, 0};
constexpr VncViewer::Format kRgb565BigEndian{16, 16, true, 31, 63, 31, 11, 5, 0};
constexpr VncViewer::Format kTrueColour{32, 24, false, 255, 255, 255, 16, 8, 0};
constexpr VncViewer::Format kTrueColourBigEndian{32, 24, true, 255, 255, 255, 16, 8, 0};

const ModernCase kCases[] = {
    {"Bgr233_Zrle", kBgr233, "zrle raw", -1},
    {"Bgr233_Tight", kBgr233, "tight raw", -1},
    {"Rgb565_Zrle", kRgb565, "zrle raw", -1},
    {"Rgb565BigEndian_Tight", kRgb565BigEndian, "tight raw", -1},
    {"TrueColour32_Zrle", kTrueColour, "zrle tight raw", -1},
    {"TrueColour32_Tight", kTrueColour, "tight zrle raw", -1},
    {"TrueColour32BigEndian_Zrle", kTrueColourBigEndian, "zrle raw", -1},
    {"TrueColour32BigEndian_Tight", kTrueColourBigEndian, "tight raw", -1},
    {"TrueColour32_HextileFirst", kTrueColour, "hextile zrle raw", -1},
    {"TrueColour32_TightJpeg", kTrueColour, "tight raw", 8},
};

// Mean absolute difference per byte of two frames of the same size; -1 when the sizes differ.
double MeanError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return -1;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / static_cast<double>(a.size());
}

class ModernViewerTest : public ::testing::TestWithParam<ModernCase> {};

TEST_P(ModernViewerTest, FramebufferEqualsTheScreen) {
    const ModernCase& c = GetParam();
    VirtualServer::Options options;
    options.protocol = ProtocolMode::Modern;
    options.logging = false;
    options.width = 250;  // not multiples of 16 or 64: edge tiles
    options.height = 330;
    VirtualServer server(options);
    // A photo-like band, a flat area and a few colours, so every kind of rectangle occurs.
    server.Device().FillRect(0, 0, 250, 330, 0x4208);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 250; ++x)
            server.Device().SetPixel(x, y, static_cast<std::uint16_t>(((x * 31 / 250) << 11) | ((y * 63 / 120) << 5) |
                                                                      ((x + y) % 32)));
    server.Device().FillRect(20, 200, 60, 40, 0xF800);
    server.Device().FillRect(90, 210, 30, 30, 0x07E0);
    ASSERT_TRUE(server.Start());

    VncViewer viewer;
    VncViewer::Options viewerOptions;
    viewerOptions.format = c.format;
    viewerOptions.encodings = c.encodings;
    viewerOptions.qualityLevel = c.qualityLevel;
    ASSERT_TRUE(viewer.Connect(server.Port(), viewerOptions));
    auto matches = [&](const std::vector<std::uint8_t>& expected) {
        const std::vector<std::uint8_t> got = viewer.Framebuffer();
        if (c.qualityLevel < 0) return got == expected;
        const double error = MeanError(got, expected);
        return error >= 0 && error < 4.0;
    };
    std::vector<std::uint8_t> expected = ExpectedFrame(server.Device(), c.format);
    ASSERT_TRUE(viewer.WaitForFrame([&] { return matches(expected); }));

    // Changes all over, flat ones and noise, each awaited before the next: only changed regions
    // go out, and each must land where it belongs.
    std::mt19937 random(7);
    for (int step = 0; step < 8; ++step) {
        const int x = static_cast<int>(random() % 240), y = static_cast<int>(random() % 320);
        const int w = 1 + static_cast<int>(random() % 60), h = 1 + static_cast<int>(random() % 60);
        if (step % 3 == 0) {
            for (int py = y; py < std::min(y + h, 330); ++py)
                for (int px = x; px < std::min(x + w, 250); ++px)
                    server.Device().SetPixel(px, py, static_cast<std::uint16_t>(random()));
        } else {
            server.Device().FillRect(x, y, std::min(w, 250 - x), std::min(h, 330 - y),
                                     static_cast<std::uint16_t>(random()));
        }
        expected = ExpectedFrame(server.Device(), c.format);
        ASSERT_TRUE(viewer.WaitForFrame([&] { return matches(expected); })) << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, ModernViewerTest, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tessmirel
