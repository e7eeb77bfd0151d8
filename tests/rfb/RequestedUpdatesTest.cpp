// The requested update mode byte for byte, for both connection classes: updates answer update
// requests, and carry the changed tiles of the requested region only.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/VncViewer.h"

namespace tessmirel {
namespace {

using test::RfbTestClient;
using test::VirtualServer;

constexpr int kWidth = 240;
constexpr int kHeight = 320;
// The format ServerInit announces, which a viewer keeps when it sends no SetPixelFormat.
const test::VncViewer::Format kAnnounced{16, 15, false, 31, 31, 31, 11, 6, 0};

struct Rectangle {
    ScreenRect rect;
    std::vector<std::uint8_t> pixels;  // Raw, 2 bytes per pixel
};

VirtualServer::Options RequestedOptions() {
    VirtualServer::Options options;
    options.updates = UpdateMode::Requested;
    options.logging = false;
    return options;
}

class RequestedUpdatesTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        server.Device().FillRect(0, 0, kWidth, kHeight, 0x1234);
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(viewer.Connect(server.Port()));
        ASSERT_TRUE(viewer.HandshakeNone(GetParam()));
    }

    // One whole FramebufferUpdate of Raw rectangles; nullopt when none came in time or it was
    // not well formed.
    std::optional<std::vector<Rectangle>> ReadUpdate(int timeoutMilliseconds = 5000) {
        std::vector<std::uint8_t> header = viewer.Read(4, timeoutMilliseconds);
        if (header.size() != 4 || header[0] != 0) return std::nullopt;
        const int count = header[2] << 8 | header[3];
        std::vector<Rectangle> rectangles;
        for (int i = 0; i < count; ++i) {
            std::vector<std::uint8_t> r = viewer.Read(12);
            if (r.size() != 12 || r[8] != 0 || r[9] != 0 || r[10] != 0 || r[11] != 0) return std::nullopt;
            Rectangle rectangle;
            rectangle.rect = {r[0] << 8 | r[1], r[2] << 8 | r[3], r[4] << 8 | r[5], r[6] << 8 | r[7]};
            const auto size = static_cast<std::size_t>(rectangle.rect.width * rectangle.rect.height * 2);
            rectangle.pixels = viewer.Read(size);
            if (rectangle.pixels.size() != size) return std::nullopt;
            rectangles.push_back(rectangle);
        }
        return rectangles;
    }

    // The screen's pixels of `rect` in the announced format.
    std::vector<std::uint8_t> Expected(const ScreenRect& rect) {
        std::vector<std::uint8_t> bytes;
        for (int y = rect.y; y < rect.Bottom(); ++y)
            for (int x = rect.x; x < rect.Right(); ++x) {
                std::vector<std::uint8_t> pixel = test::ExpectedPixelBytes(server.Device().Pixel(x, y), kAnnounced);
                bytes.insert(bytes.end(), pixel.begin(), pixel.end());
            }
        return bytes;
    }

    void ExpectRectangles(const std::optional<std::vector<Rectangle>>& update,
                          const std::vector<ScreenRect>& expected) {
        ASSERT_TRUE(update);
        ASSERT_EQ(update->size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ((*update)[i].rect, expected[i]) << i;
            EXPECT_EQ((*update)[i].pixels, Expected(expected[i])) << i;
        }
    }

    // The whole screen once, so that what follows is only what changed.
    void TakeWholeScreen() {
        ASSERT_TRUE(viewer.SendUpdateRequest(false, kWidth, kHeight));
        ExpectRectangles(ReadUpdate(), {{0, 0, kWidth, kHeight}});
    }

    VirtualServer server{RequestedOptions()};
    RfbTestClient viewer;
};

TEST_P(RequestedUpdatesTest, NothingWithoutARequest) {
    EXPECT_TRUE(viewer.SilentFor(300));
}

TEST_P(RequestedUpdatesTest, ANonIncrementalRequestGetsItsWholeRegion) {
    server.Device().FillRect(50, 60, 10, 10, 0xF800);
    ASSERT_TRUE(viewer.SendUpdateRequest(false, 45, 55, 70, 33));
    ExpectRectangles(ReadUpdate(), {{45, 55, 70, 33}});
    // Asked again on a still screen, it is answered again.
    ASSERT_TRUE(viewer.SendUpdateRequest(false, 0, 300, 500, 500));  // bounded to the screen
    ExpectRectangles(ReadUpdate(), {{0, 300, kWidth, 20}});
}

TEST_P(RequestedUpdatesTest, AnIncrementalRequestOnAStillScreenWaitsForAChange) {
    TakeWholeScreen();
    ASSERT_TRUE(viewer.SendUpdateRequest(true, kWidth, kHeight));
    EXPECT_TRUE(viewer.SilentFor(300));
    // Tiles 1 to 3 of tile row 2, and the edge tile at the bottom right (240 x 320: 15 x 20
    // tiles, the last ones whole).
    server.Device().FillRect(20, 40, 30, 5, 0x07E0);
    server.Device().SetPixel(239, 319, 0xFFFF);
    ExpectRectangles(ReadUpdate(), {{16, 32, 48, 16}, {224, 304, 16, 16}});
    EXPECT_TRUE(viewer.SilentFor(300));
}

TEST_P(RequestedUpdatesTest, AChangeOutsideTheRegionIsNotSent) {
    TakeWholeScreen();
    ASSERT_TRUE(viewer.SendUpdateRequest(true, 0, 0, 64, 64));
    server.Device().FillRect(100, 200, 20, 20, 0x001F);
    EXPECT_TRUE(viewer.SilentFor(300));
    server.Device().SetPixel(33, 17, 0xFFFF);
    ExpectRectangles(ReadUpdate(), {{32, 16, 16, 16}});
    // The change outside is still owed, and goes out once the viewer asks for its place.
    ASSERT_TRUE(viewer.SendUpdateRequest(true, 96, 192, 40, 40));
    ExpectRectangles(ReadUpdate(), {{96, 192, 32, 32}});
}

TEST_P(RequestedUpdatesTest, OneUpdateAnswersEveryRequestBeforeIt) {
    TakeWholeScreen();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(viewer.SendUpdateRequest(true, kWidth, kHeight));
    EXPECT_TRUE(viewer.SilentFor(100));
    server.Device().SetPixel(0, 0, 0xFFFF);
    ExpectRectangles(ReadUpdate(), {{0, 0, 16, 16}});
    server.Device().SetPixel(0, 0, 0x0000);
    EXPECT_TRUE(viewer.SilentFor(300));
}

TEST_P(RequestedUpdatesTest, AViewerThatStopsAskingStopsReceiving) {
    TakeWholeScreen();
    for (int i = 0; i < 5; ++i) {
        server.Device().FillRect(i * 20, 100, 10, 10, static_cast<std::uint16_t>(0x1111 * i));
        EXPECT_TRUE(viewer.SilentFor(60)) << i;
    }
    // Asked again, it gets everything that changed meanwhile in one update.
    ASSERT_TRUE(viewer.SendUpdateRequest(true, kWidth, kHeight));
    ExpectRectangles(ReadUpdate(), {{0, 96, 96, 16}});
}

INSTANTIATE_TEST_SUITE_P(Classes, RequestedUpdatesTest,
                         ::testing::Values("RFB 003.003\n", "RFB 003.004\n"),
                         [](const auto& p) {
                             return std::string(p.param[10] == '4' ? "Extended" : "Basic");
                         });

}  // namespace
}  // namespace tessmirel
