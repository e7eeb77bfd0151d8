// The dispatch of client messages on its own, over a socket pair: each message reaches the
// handler whole and in order, its log line is written, a message cut short acts on nothing, and
// an unknown type consumes only its type byte.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "platform/virtual/RecordingMessageBoxes.h"
#include "rfb/ClientMessageReader.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every call as a line of text.
class RecordingHandler final : public ClientMessageHandler {
  public:
    std::vector<std::string> calls;
    void PixelFormatComing() override { calls.push_back("coming"); }
    void SetPixelFormat(const PixelFormat& f) override {
        calls.push_back("format " + std::to_string(f.bitsPerPixel));
    }
    void SetEncodings(std::span<const std::uint8_t> list) override {
        calls.push_back("encodings " + std::to_string(list.size()));
    }
    void UpdateRequest(const UpdateRequestMessage& r) override {
        calls.push_back("request " + std::to_string(r.incremental) + " " + std::to_string(r.width));
    }
    void KeyEvent(const KeyEventMessage& e) override {
        calls.push_back("key " + std::to_string(e.key));
    }
    void PointerEvent(const PointerEventMessage& e) override {
        calls.push_back("pointer " + std::to_string(e.x));
    }
};

class ClientMessageReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        stream.Adopt(platform::Socket(pair[0]));
        viewer = platform::Socket(pair[1]);
        log.SetEnabled(true);
        log.Open();
    }
    void Send(const Bytes& bytes) {
        ASSERT_EQ(viewer.Send(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    }

    test::TemporaryDirectory home;
    platform::RecordingMessageBoxes boxes;
    DebugLog log{home.Path(), boxes};
    platform::Platform platform;
    SharedCipher cipher;
    std::mutex inputLock;
    ConnectionServices services{platform, log, cipher, inputLock};
    bool failed = false;
    SocketStream stream{services, [this] { failed = true; }};
    platform::Socket viewer;
    RecordingHandler handler;
    ClientMessageReader reader{stream, log, handler};
};

TEST_F(ClientMessageReaderTest, EachMessageReachesTheHandlerWholeAndLogged) {
    Send({0, 0, 0, 0, 8, 8, 0, 1, 0, 7, 0, 7, 0, 3, 0, 3, 6, 0, 0, 0});  // SetPixelFormat
    Send({2, 0, 0, 2, 0, 0, 0, 16, 0xFF, 0xFF, 0xFF, 0x21});             // SetEncodings of 2
    Send({3, 1, 0, 0, 0, 0, 0, 64, 0, 48});                              // update request
    Send({4, 1, 0, 0, 0, 0, 0xFF, 0x0D});                                // key
    Send({5, 1, 0, 9, 0, 4});                                            // pointer
    Send({6, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'});                       // cut text, dropped
    Send({1});                                                           // colour map: nothing read
    Send({99});                                                          // unknown
    Send({4, 1, 0, 0, 0, 0, 0, 0x61});                                   // key after it
    const std::vector<bool> expected = {true, true, true, true, true, true, true, false, true};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::uint8_t type = 0;
        EXPECT_EQ(reader.ReadOne(type), expected[i]) << i;
    }
    EXPECT_EQ(handler.calls,
              (std::vector<std::string>{"coming", "format 8", "encodings 8", "request 1 64",
                                        "key 65293", "pointer 9", "key 97"}));
    EXPECT_FALSE(failed);
    log.Close();
    EXPECT_EQ(test::ReadFile(log.BuildPath()),
              "<- CTS_SET_PIXELFORMAT\n<- CTS_SET_ENCODINGS\n#36 ReadEncodingsMsg: 2\n"
              "<- CTS_FRAMEBUFFER_UPDATE_REQUEST\n<- CTS_KEY_EVENT\n<- CTS_POINTER_EVENT\n"
              "<- CTS_CLIENT_CUT_TEXT\n<- CTS_FIX_COLORMAPENTRIES\n<- CTS_KEY_EVENT\n");
}

TEST_F(ClientMessageReaderTest, AMessageCutShortActsOnNothing) {
    Send({0, 0, 0, 0, 32, 24});  // SetPixelFormat, then the viewer leaves
    viewer.ShutdownBoth();
    std::uint8_t type = 0;
    reader.ReadOne(type);
    EXPECT_EQ(type, 0);
    // Updates are held at once, but no format is stored.
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"coming"}));
    EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace tessmirel
