// How the modern protocol paces a viewer's updates, byte for byte over loopback: the cap of
// --max-fps counted against the viewer's requests with a clock the test holds still.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel {
namespace {

using test::RfbTestClient;
using test::VirtualServer;
using test::WaitUntil;

constexpr int kWidth = 96;
constexpr int kHeight = 64;

// A clock that moves only when the test moves it.
class HeldClock {
public:
    UpdateClock Clock() {
        return [this] { return start_ + std::chrono::nanoseconds(offset_.load()); };
    }
    void Advance(std::chrono::nanoseconds by) { offset_.fetch_add(by.count()); }

private:
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<std::int64_t> offset_{0};
};

// What a server message was.
struct ServerMessage {
    std::uint8_t type = 0;
    std::vector<ScreenRect> rectangles;  // FramebufferUpdate: its Raw rectangles
    std::uint32_t fenceFlags = 0;        // Fence
    std::vector<std::uint8_t> fencePayload;
};

class ModernFlowTest : public ::testing::Test {
protected:
    void StartServer(int maxFps) {
        VirtualServer::Options options;
        options.protocol = ProtocolMode::Modern;
        options.logging = false;
        options.width = kWidth;
        options.height = kHeight;
        options.maxFps = maxFps;
        options.clock = clock_.Clock();
        server_.emplace(options);
        server_->Device().FillRect(0, 0, kWidth, kHeight, 0x1234);
        ASSERT_TRUE(server_->Start());
        ASSERT_TRUE(viewer_.Connect(server_->Port()));
        ASSERT_TRUE(viewer_.HandshakeNone("RFB 003.008\n"));
        ASSERT_TRUE(viewer_.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0));
    }

    // The next server message; nullopt when none came whole in time or it was not one this
    // test knows.
    std::optional<ServerMessage> Read() {
        std::vector<std::uint8_t> type = viewer_.Read(1);
        if (type.size() != 1) return std::nullopt;
        ServerMessage message;
        message.type = type[0];
        if (message.type == 150) return message;  // EndOfContinuousUpdates
        if (message.type == 248) {
            std::vector<std::uint8_t> head = viewer_.Read(8);
            if (head.size() != 8) return std::nullopt;
            message.fenceFlags = std::uint32_t{head[3]} << 24 | std::uint32_t{head[4]} << 16 |
                                 std::uint32_t{head[5]} << 8 | head[6];
            message.fencePayload = viewer_.Read(head[7]);
            if (message.fencePayload.size() != head[7]) return std::nullopt;
            return message;
        }
        if (message.type != 0) return std::nullopt;
        std::vector<std::uint8_t> head = viewer_.Read(3);
        if (head.size() != 3) return std::nullopt;
        const int count = head[1] << 8 | head[2];
        for (int i = 0; i < count; ++i) {
            std::vector<std::uint8_t> r = viewer_.Read(12);
            if (r.size() != 12 || r[8] != 0 || r[9] != 0 || r[10] != 0 || r[11] != 0) return std::nullopt;
            const ScreenRect rect{r[0] << 8 | r[1], r[2] << 8 | r[3], r[4] << 8 | r[5], r[6] << 8 | r[7]};
            const auto size = static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height) * 2;
            if (viewer_.Read(size).size() != size) return std::nullopt;
            message.rectangles.push_back(rect);
        }
        return message;
    }

    // Waits (bounded) until the cap has held updates back `count` times in all.
    bool WaitForHolds(std::uint64_t count) {
        return WaitUntil([&] { return server_->Server().UpdatesHeldByRate() >= count; });
    }

    HeldClock clock_;
    std::optional<VirtualServer> server_;
    RfbTestClient viewer_;
};

// At most 10 updates a second: with the clock held still, a request that meets a change waits
// while less than 100 ms have passed since the last update, and is answered once they have.
TEST_F(ModernFlowTest, TheCapHoldsARequestUntilTheFrameIntervalHasPassed) {
    StartServer(10);
    ASSERT_TRUE(viewer_.SendSetEncodings({0}));
    ASSERT_TRUE(viewer_.SendUpdateRequest(false, kWidth, kHeight));
    std::optional<ServerMessage> first = Read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rectangles, (std::vector<ScreenRect>{{0, 0, kWidth, kHeight}}));

    for (int round = 0; round < 2; ++round) {
        server_->Device().FillRect(16, 16, 8, 8, static_cast<std::uint16_t>(0xF800 + round));
        ASSERT_TRUE(viewer_.SendUpdateRequest(true, kWidth, kHeight));
        const std::uint64_t before = server_->Server().UpdatesHeldByRate();
        ASSERT_TRUE(WaitForHolds(before + 1));
        // 99 ms on: still within the interval, so still held, and nothing went out.
        clock_.Advance(std::chrono::milliseconds(99));
        ASSERT_TRUE(WaitForHolds(server_->Server().UpdatesHeldByRate() + 1));
        EXPECT_TRUE(viewer_.SilentFor(20));
        clock_.Advance(std::chrono::milliseconds(1));
        std::optional<ServerMessage> update = Read();
        ASSERT_TRUE(update);
        EXPECT_EQ(update->rectangles, (std::vector<ScreenRect>{{16, 16, 16, 16}}));
    }
}

}  // namespace
}  // namespace tessmirel
