#include "rfb/ClientConnection.h"

#include <gtest/gtest.h>

#include "platform/virtual/RecordingMessageBoxes.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel {
namespace {

// A still 4 x 4 screen; nothing here asks it for a frame.
class StillScreen final : public FrameBuffer {
public:
    StillScreen() {
        width = 4;
        height = 4;
    }
    bool Init(platform::WindowHandle) override { return true; }

protected:
    bool Refresh() override { return true; }
};

TEST(ExtendedConnection, ClosedConnectionHandlesNothingAndReadsNothing) {
    test::TemporaryDirectory home;
    platform::RecordingMessageBoxes boxes;
    platform::Platform platform;
    DebugLog log(home.Path(), boxes);
    log.SetEnabled(true);
    log.Open();
    SharedCipher cipher;
    std::mutex inputLock;
    ConnectionServices services{platform, log, cipher, inputLock};
    {
        ClientConnection connection(ProtocolDialect::UltraVnc, 0, 1, "", "name", std::make_unique<StillScreen>(),
                                    services);
        EXPECT_TRUE(connection.IsAlive());
        connection.Close();
        EXPECT_FALSE(connection.IsAlive());
        std::uint8_t type = 0x55;
        EXPECT_FALSE(connection.HandleMessage(type));
        EXPECT_EQ(type, 0x55);
        EXPECT_EQ(connection.SendUpdate(), 0);
    }
    log.Close();
    // A read on the closed socket would have left its line in the log.
    EXPECT_EQ(test::ReadFile(log.BuildPath()), "");
}

}  // namespace
}  // namespace tessmirel
