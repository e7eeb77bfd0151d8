// How the modern protocol paces a viewer's updates, byte for byte over loopback: the cap of
// --max-fps counted against the viewer's requests with a clock the test holds still; fences
// answered; continuous updates followed and stopped with EndOfContinuousUpdates.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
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
        // The only changes are the test's own: the desktop's clock would otherwise redraw
        // itself whenever a second passes, which a loaded machine lets happen mid-test.
        server_->Device().FreezeClock(0);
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
            if (r.size() != 12 || r[8] != 0 || r[9] != 0 || r[10] != 0 || r[11] != 0)
                return std::nullopt;
            const ScreenRect rect{r[0] << 8 | r[1], r[2] << 8 | r[3], r[4] << 8 | r[5],
                                  r[6] << 8 | r[7]};
            const auto size =
                static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height) * 2;
            if (viewer_.Read(size).size() != size) return std::nullopt;
            message.rectangles.push_back(rect);
        }
        return message;
    }

    bool SendFence(std::uint32_t flags, const std::vector<std::uint8_t>& payload) {
        std::vector<std::uint8_t> message = {248,
                                             0,
                                             0,
                                             0,
                                             static_cast<std::uint8_t>(flags >> 24),
                                             static_cast<std::uint8_t>(flags >> 16),
                                             static_cast<std::uint8_t>(flags >> 8),
                                             static_cast<std::uint8_t>(flags),
                                             static_cast<std::uint8_t>(payload.size())};
        message.insert(message.end(), payload.begin(), payload.end());
        return viewer_.Send(message);
    }

    bool SendEnableContinuous(bool enable, const ScreenRect& region) {
        auto u16 = [](int value) {
            return std::vector<std::uint8_t>{static_cast<std::uint8_t>(value >> 8),
                                             static_cast<std::uint8_t>(value)};
        };
        std::vector<std::uint8_t> message = {150, static_cast<std::uint8_t>(enable ? 1 : 0)};
        for (int value : {region.x, region.y, region.width, region.height}) {
            std::vector<std::uint8_t> bytes = u16(value);
            message.insert(message.end(), bytes.begin(), bytes.end());
        }
        return viewer_.Send(message);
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

constexpr std::uint32_t kBlockBefore = 1;
constexpr std::uint32_t kBlockAfter = 2;
constexpr std::uint32_t kSyncNext = 4;
constexpr std::uint32_t kRequest = 1u << 31;

struct FenceCase {
    const char* name;
    std::uint32_t flags;
    std::size_t payloadLength;
    std::uint32_t answerFlags;
};

class ModernFenceTest : public ModernFlowTest, public ::testing::WithParamInterface<FenceCase> {};

// A viewer that lists Fence hears a fence request of the server's, and every fence request of
// its own is answered with its payload and the flags the server knows, the request bit cleared.
// A fence without the request bit (an answer) is not answered.
TEST_P(ModernFenceTest, AFenceRequestIsAnsweredWithItsPayload) {
    const FenceCase& c = GetParam();
    StartServer(60);
    ASSERT_TRUE(viewer_.SendSetEncodings({0, -312}));
    std::optional<ServerMessage> announced = Read();
    ASSERT_TRUE(announced);
    ASSERT_EQ(announced->type, 248);
    EXPECT_NE(announced->fenceFlags & kRequest, 0u);
    ASSERT_TRUE(SendFence(announced->fenceFlags & ~kRequest, announced->fencePayload));

    std::vector<std::uint8_t> payload(c.payloadLength);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(0xA0 + i);
    ASSERT_TRUE(SendFence(c.flags & ~kRequest, {9, 9, 9}));  // an answer: nothing comes back
    ASSERT_TRUE(SendFence(c.flags, payload));
    std::optional<ServerMessage> answer = Read();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->type, 248);
    EXPECT_EQ(answer->fenceFlags, c.answerFlags);
    EXPECT_EQ(answer->fencePayload, payload);
    EXPECT_TRUE(viewer_.SilentFor(20));
}

INSTANTIATE_TEST_SUITE_P(
    Fences, ModernFenceTest,
    ::testing::Values(FenceCase{"Plain", kRequest, 0, 0},
                      FenceCase{"BlockBefore", kRequest | kBlockBefore, 4, kBlockBefore},
                      FenceCase{"AllKnownFlags", kRequest | kBlockBefore | kBlockAfter | kSyncNext,
                                64, kBlockBefore | kBlockAfter | kSyncNext},
                      FenceCase{"UnknownFlagsDropped", kRequest | kSyncNext | 0x00F0'0008u, 17,
                                kSyncNext}),
    [](const auto& test) { return std::string(test.param.name); });

// A payload longer than the 64 bytes a fence may carry closes that connection.
TEST_F(ModernFlowTest, AFenceOfMoreThan64BytesClosesTheConnection) {
    StartServer(60);
    ASSERT_TRUE(SendFence(kRequest, std::vector<std::uint8_t>(65, 1)));
    EXPECT_TRUE(viewer_.WaitForClose());
}

// With continuous updates on, changes arrive without a request each; turned off, the server
// says EndOfContinuousUpdates, and what follows answers requests only.
TEST_F(ModernFlowTest, ContinuousUpdatesFollowTheScreenUntilTurnedOff) {
    StartServer(1000);
    ASSERT_TRUE(viewer_.SendSetEncodings({0, -313}));
    std::optional<ServerMessage> announced = Read();
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->type, 150);

    ASSERT_TRUE(SendEnableContinuous(true, {0, 0, kWidth, kHeight}));
    std::optional<ServerMessage> whole = Read();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->rectangles, (std::vector<ScreenRect>{{0, 0, kWidth, kHeight}}));
    for (int round = 0; round < 3; ++round) {
        clock_.Advance(std::chrono::seconds(1));
        server_->Device().FillRect(16 * round, 32, 4, 4,
                                   static_cast<std::uint16_t>(0x07E0 + round));
        std::optional<ServerMessage> update = Read();
        ASSERT_TRUE(update) << round;
        EXPECT_EQ(update->rectangles, (std::vector<ScreenRect>{{16 * round, 32, 16, 16}})) << round;
    }

    ASSERT_TRUE(SendEnableContinuous(false, {0, 0, kWidth, kHeight}));
    std::optional<ServerMessage> end = Read();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->type, 150);
    // Two changes; a request covers only the second: the first is no longer sent by itself.
    clock_.Advance(std::chrono::seconds(1));
    server_->Device().FillRect(0, 0, 4, 4, 0xFFFF);
    server_->Device().FillRect(80, 48, 4, 4, 0xFFFF);
    ASSERT_TRUE(viewer_.SendUpdateRequest(true, 64, 32, 32, 32));
    std::optional<ServerMessage> requested = Read();
    ASSERT_TRUE(requested);
    EXPECT_EQ(requested->rectangles, (std::vector<ScreenRect>{{80, 48, 16, 16}}));
}

// Continuous updates of a region carry the changes inside it, not those outside.
TEST_F(ModernFlowTest, ContinuousUpdatesKeepToTheirRegion) {
    StartServer(1000);
    ASSERT_TRUE(viewer_.SendSetEncodings({0, -313}));
    ASSERT_TRUE(Read());
    ASSERT_TRUE(viewer_.SendUpdateRequest(false, kWidth, kHeight));
    ASSERT_TRUE(Read());
    ASSERT_TRUE(SendEnableContinuous(true, {0, 0, 32, 32}));
    clock_.Advance(std::chrono::seconds(1));
    server_->Device().FillRect(64, 48, 4, 4, 0xFFFF);  // outside
    server_->Device().FillRect(20, 20, 4, 4, 0xFFFF);  // inside
    std::optional<ServerMessage> update = Read();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->rectangles, (std::vector<ScreenRect>{{16, 16, 16, 16}}));
}

}  // namespace
}  // namespace tessmirel
