// Where the server listens: every IPv4 address by default, or only the addresses it is given,
// IPv6 included; what a listener that cannot be opened does; and the log's address line, taken
// from the interfaces without any host name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/InterfaceAddresses.h"
#include "server/HostAddressText.h"
#include "tests/support/AddressConnect.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel {
namespace {

using test::RfbTestClient;
using test::VirtualServer;
using test::WaitUntil;

// The server's version arrives over a connection to that address.
bool Answers(const std::string& address, std::uint16_t port) {
    int descriptor = test::ConnectToAddress(address, port);
    if (descriptor < 0) return false;
    RfbTestClient peer;
    peer.Adopt(descriptor);
    std::vector<std::uint8_t> version = peer.Read(12);
    return std::string(version.begin(), version.end()) == "RFB 003.006\n";
}

TEST(ListenAddressTest, WithoutAddressesEveryIPv4AddressIsServed) {
    VirtualServer server;
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(Answers("127.0.0.1", server.Port()));
    EXPECT_TRUE(Answers("127.0.0.2", server.Port()));
}

TEST(ListenAddressTest, AGivenIPv4AddressIsTheOnlyOneServed) {
    VirtualServer server;
    server.Server().SetListenAddresses({"127.0.0.1"});
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(Answers("127.0.0.1", server.Port()));
    EXPECT_EQ(test::ConnectToAddress("127.0.0.2", server.Port()), -1);
}

TEST(ListenAddressTest, IPv6LoopbackServesAViewer) {
    if (!test::HasIPv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
    VirtualServer server;
    server.Server().SetListenAddresses({"::1"});
    ASSERT_TRUE(server.Start());
    int descriptor = test::ConnectToAddress("::1", server.Port());
    ASSERT_GE(descriptor, 0);
    RfbTestClient viewer;
    viewer.Adopt(descriptor);
    ASSERT_TRUE(viewer.HandshakeNone("RFB 003.003\n"));
    viewer.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0);
    viewer.SendUpdateRequest(false, 240, 320);
    EXPECT_EQ(viewer.Read(4), (std::vector<std::uint8_t>{0, 0, 0, 1}));
    // Only ::1: IPv4 viewers are not taken.
    EXPECT_EQ(test::ConnectToAddress("127.0.0.1", server.Port()), -1);
}

TEST(ListenAddressTest, SeveralAddressesShareOnePortAndAreAllServed) {
    if (!test::HasIPv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
    VirtualServer server;
    server.Server().SetListenAddresses({"127.0.0.2", "::1"});
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(Answers("127.0.0.2", server.Port()));
    EXPECT_TRUE(Answers("::1", server.Port()));
    EXPECT_EQ(test::ConnectToAddress("127.0.0.1", server.Port()), -1);
    // Stop wakes the accept thread out of its wait on both listeners.
    server.Stop();
    EXPECT_EQ(test::ConnectToAddress("::1", server.Port()), -1);
}

TEST(ListenAddressTest, UnspecifiedIPv6TakesIPv4ViewersToo) {
    if (!test::HasIPv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
    VirtualServer server;
    server.Server().SetListenAddresses({"::"});
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(Answers("::1", server.Port()));
    EXPECT_TRUE(Answers("127.0.0.1", server.Port()));
}

struct FailureCase {
    const char* name;
    std::string address;  // "" for a port already taken on 127.0.0.1
    const char* message;
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class ListenerFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ListenerFailureTest, TheMessageComesFirstThenTheFailureHandler) {
    test::TestListener occupier;
    VirtualServer server;
    std::atomic<int> boxesBeforeHandler{-1};
    server.Server().SetListenerFailureHandler(
        [&] { boxesBeforeHandler.store(server.MessageBoxes().Count(GetParam().message)); });
    server.Server().SetListenAddresses({GetParam().address.empty() ? "127.0.0.1" : GetParam().address});
    server.Server().Start(occupier.Port() - 5900, 0, 1, "", 20, "Kelvara", 0);
    ASSERT_TRUE(WaitUntil([&] { return boxesBeforeHandler.load() >= 0; }));
    EXPECT_EQ(boxesBeforeHandler.load(), 1);
    EXPECT_TRUE(server.Server().IsRunning());
    EXPECT_TRUE(server.Server().Stop());
}

INSTANTIATE_TEST_SUITE_P(
    Listeners, ListenerFailureTest,
    ::testing::Values(FailureCase{"PortTaken", "", "Could not bind socket"},
                      // 192.0.2.1 (documentation range) is no address of this machine.
                      FailureCase{"NotOurAddress", "192.0.2.1", "Could not bind socket"},
                      FailureCase{"NoAddressAtAll", "not-an-address", "Could not create socket"}),
    [](const ::testing::TestParamInfo<FailureCase>& failure) { return failure.param.name; });

TEST(ListenAddressTest, TheAddressLineComesFromTheInterfaces) {
    VirtualServer server;
    ASSERT_TRUE(server.Start());
    server.Stop();
    std::string log = server.TakeLog();
    std::string expected = "# Tessmirel Server v1.4.1.0\n# " +
                           HostAddressText(platform::InterfaceIPv4Addresses()) + "\n";
    EXPECT_EQ(log.rfind(expected, 0), 0u) << log;
    EXPECT_EQ(server.MessageBoxes().Boxes().size(), 0u);
}

TEST(InterfaceAddressesTest, TheLoopbackInterfaceIsListed) {
    std::vector<std::array<std::uint8_t, 4>> addresses = platform::InterfaceIPv4Addresses();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), std::array<std::uint8_t, 4>{127, 0, 0, 1}),
              addresses.end());
}

struct AddressLineCase {
    const char* name;
    std::vector<std::array<std::uint8_t, 4>> addresses;
    std::string text;
};

void PrintTo(const AddressLineCase& line, std::ostream* out) { *out << line.name; }

class HostAddressTextTest : public ::testing::TestWithParam<AddressLineCase> {};

TEST_P(HostAddressTextTest, FormatsTheAddressLine) {
    EXPECT_EQ(HostAddressText(GetParam().addresses), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HostAddressTextTest,
    ::testing::Values(
        AddressLineCase{"NoInterfaces", {}, "IP address unavailable"},
        AddressLineCase{"LoopbackOnly", {{127, 0, 0, 1}, {127, 0, 1, 1}}, "IP address unavailable"},
        AddressLineCase{"OneAddress", {{127, 0, 0, 1}, {192, 0, 2, 10}}, "192.0.2.10"},
        AddressLineCase{"TwoAddressesTwoLines", {{10, 0, 0, 1}, {198, 51, 100, 255}},
                        "10.0.0.1\n# 198.51.100.255"},
        AddressLineCase{"CutAt255", std::vector<std::array<std::uint8_t, 4>>(20, {100, 100, 100, 100}),
                        [] {
                            std::string text = "100.100.100.100";
                            for (int i = 1; i < 20; ++i) text += "\n# 100.100.100.100";
                            return text.substr(0, 255);
                        }()}),
    [](const ::testing::TestParamInfo<AddressLineCase>& line) { return line.param.name; });

}  // namespace
}  // namespace tessmirel
