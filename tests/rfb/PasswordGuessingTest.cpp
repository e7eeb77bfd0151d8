// Password guessing over real loopback connections: the server's throttle refuses an address
// that keeps answering wrongly, in the security step, while other addresses log in at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "platform/Socket.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"

extern "C" void rfbClientEncryptBytes(unsigned char* bytes, char* passwd);

namespace tessmirel::test {
namespace {

constexpr char kPassword[] = "guarded";
constexpr char kReason[] = "Too many security failures";

// What a 3.3 viewer from `source` that answers with `password` is told.
struct Outcome {
    std::uint32_t securityType = 0xFFFFFFFF;
    std::optional<std::uint32_t> result;  // the result word, after a challenge
    std::string reason;                   // the reason, after a refusal
    bool closedAfterRefusal = false;
};

Outcome TryPassword(std::uint16_t port, const char* source, std::string password) {
    Outcome outcome;
    RfbTestClient viewer;
    if (!viewer.ConnectFrom(source, port) || viewer.Read(12).size() != 12) return outcome;
    viewer.Send(std::string("RFB 003.003\n"));
    outcome.securityType = viewer.ReadU32();
    if (outcome.securityType == 0) {
        std::uint32_t length = viewer.ReadU32();
        std::vector<std::uint8_t> reason = viewer.Read(length < 1000 ? length : 0);
        outcome.reason.assign(reason.begin(), reason.end());
        outcome.closedAfterRefusal = viewer.WaitForClose();
        return outcome;
    }
    std::vector<std::uint8_t> challenge = viewer.Read(16);
    if (outcome.securityType != 2 || challenge.size() != 16) return outcome;
    rfbClientEncryptBytes(challenge.data(), password.data());
    viewer.Send(challenge);
    outcome.result = viewer.ReadU32();
    return outcome;
}

// The peer text of the accepted end of a connection from `source` to a listener of `family`.
std::string AcceptedPeerText(int family, const char* source) {
    int listener = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return "no socket";
    sockaddr_storage address{};
    socklen_t size = 0;
    if (family == AF_INET6) {
        auto& ipv6 = reinterpret_cast<sockaddr_in6&>(address);
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_addr = in6addr_any;
        size = sizeof ipv6;
    } else {
        auto& ipv4 = reinterpret_cast<sockaddr_in&>(address);
        ipv4.sin_family = AF_INET;
        ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof ipv4;
    }
    std::string text = "no listener";
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(listener, 1) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        std::uint16_t port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                                      : reinterpret_cast<sockaddr_in&>(address).sin_port);
        RfbTestClient client;
        bool connected = false;
        if (std::string(source) == "::1") {
            int descriptor = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
            client.Adopt(descriptor);
            sockaddr_in6 remote{};
            remote.sin6_family = AF_INET6;
            remote.sin6_addr = in6addr_loopback;
            remote.sin6_port = htons(port);
            connected = ::connect(descriptor, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
        } else {
            connected = client.ConnectFrom(source, port);
        }
        if (connected) text = platform::Socket(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)).PeerAddressText();
    }
    ::close(listener);
    return text;
}

TEST(PeerAddressText, NamesTheNumericAddressAndNothingForASocketPair) {
    EXPECT_EQ(AcceptedPeerText(AF_INET, "127.0.0.6"), "127.0.0.6");
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    platform::Socket first(pair[0]);
    platform::Socket second(pair[1]);
    EXPECT_EQ(first.PeerAddressText(), "");
    EXPECT_EQ(platform::Socket().PeerAddressText(), "");
    const std::string mapped = AcceptedPeerText(AF_INET6, "127.0.0.7");
    if (mapped == "no socket" || mapped == "no listener") GTEST_SKIP() << "no IPv6 here";
    EXPECT_EQ(mapped, "127.0.0.7");  // an IPv4 peer of an IPv6 socket
    EXPECT_EQ(AcceptedPeerText(AF_INET6, "::1"), "::1");
}

VirtualServer::Options PasswordServer() {
    VirtualServer::Options options;
    options.security = 2;
    options.password = kPassword;
    return options;
}

TEST(PasswordGuessing, SixthAttemptIsRefusedWhileAnotherAddressLogsInAtOnce) {
    VirtualServer server(PasswordServer());
    ASSERT_TRUE(server.Start());
    for (int i = 0; i < 5; ++i) {
        Outcome wrong = TryPassword(server.Port(), "127.0.0.1", "guess" + std::to_string(i));
        ASSERT_EQ(wrong.securityType, 2u) << i;
        EXPECT_EQ(wrong.result, 1u) << i;
    }
    Outcome refused = TryPassword(server.Port(), "127.0.0.1", kPassword);
    EXPECT_EQ(refused.securityType, 0u);
    EXPECT_EQ(refused.reason, kReason);
    EXPECT_TRUE(refused.closedAfterRefusal);

    Outcome other = TryPassword(server.Port(), "127.0.0.2", kPassword);
    EXPECT_EQ(other.securityType, 2u);
    EXPECT_EQ(other.result, 0u);
    server.Stop();
    const std::string log = server.TakeLog();
    // The log keeps the handshake to itself: the reason sent to the viewer does not go there...
    EXPECT_EQ(log.find("security failures"), std::string::npos);
    // ...but the events are told there as on standard error.
    for (const char* line : {"# Security: wrong password from 127.0.0.1 (1 in a row)\n",
                             "# Security: wrong password from 127.0.0.1 (5 in a row)\n",
                             "# Security: too many wrong passwords from 127.0.0.1: its connections are "
                             "refused for 10 s\n",
                             "# Security: refused a connection from 127.0.0.1, blocked for 10 s more\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
}

TEST(PasswordGuessing, ARightAnswerStartsTheCountAfresh) {
    VirtualServer server(PasswordServer());
    ASSERT_TRUE(server.Start());
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(TryPassword(server.Port(), "127.0.0.3", "wrong").result, 1u);
        EXPECT_EQ(TryPassword(server.Port(), "127.0.0.3", kPassword).result, 0u) << round;
    }
}

// Connections opened together get no more guesses than connections one after another: with ten
// challenges requested before any is answered, only as many as may still be wrong are given.
TEST(PasswordGuessing, ParallelHandshakesGetNoMoreChallengesThanTheThreshold) {
    VirtualServer server(PasswordServer());
    ASSERT_TRUE(server.Start());
    struct Pending {
        RfbTestClient viewer;
        std::uint32_t securityType = 0xFFFFFFFF;
        std::vector<std::uint8_t> challenge;
    };
    std::vector<Pending> pending(10);
    int challenged = 0;
    for (Pending& one : pending) {
        ASSERT_TRUE(one.viewer.ConnectFrom("127.0.0.8", server.Port()));
        ASSERT_EQ(one.viewer.Read(12).size(), 12u);
        one.viewer.Send(std::string("RFB 003.003\n"));
        one.securityType = one.viewer.ReadU32();
        if (one.securityType == 2) {
            one.challenge = one.viewer.Read(16);
            ASSERT_EQ(one.challenge.size(), 16u);
            ++challenged;
        } else {
            EXPECT_EQ(one.securityType, 0u);
        }
    }
    EXPECT_EQ(challenged, 5);
    for (Pending& one : pending) {
        if (one.securityType != 2) continue;
        char wrong[] = "wrong";
        rfbClientEncryptBytes(one.challenge.data(), wrong);
        one.viewer.Send(one.challenge);
        EXPECT_EQ(one.viewer.ReadU32(), 1u);
    }
    EXPECT_EQ(TryPassword(server.Port(), "127.0.0.8", kPassword).reason, kReason);
}

// The program itself tells each wrong answer and the block on standard error, with the address.
TEST(PasswordGuessingProcess, ReportsRefusalsWithThePeersAddress) {
    TemporaryDirectory home;
    const std::uint16_t port = FreePort();
    WriteFile(home.File("Tessmirel.ini"),
              "[Tessmirel]\nName =Guarded\nSecurity =Pwd\nPassword =" + std::string(kPassword) +
                  "\nEncoding =Raw\nFrequency =50\nDisplay =" + std::to_string(port - 5900) +
                  "\nSilent =1\nIcon =0\nLogging =0\nAutostart =0\n");
    const std::string errors = home.File("stderr.txt");
    ChildProcess server({TESSMIREL_EXECUTABLE, "--home", home.Path(), "--screen", "virtual:64x48",
                         "--input", "virtual", "--ui", "headless"},
                        {"XDG_CONFIG_HOME=" + home.File("config"), "DISPLAY="}, errors);
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(WaitUntil([&] { return IsListening(port); }, 20000));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(TryPassword(port, "127.0.0.4", "wrong").result, 1u);
    EXPECT_EQ(TryPassword(port, "127.0.0.4", kPassword).reason, kReason);
    EXPECT_EQ(TryPassword(port, "127.0.0.5", kPassword).result, 0u);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(20000), 0);

    const std::string text = ReadFile(errors);
    for (const char* line :
         {"tessmirel: security: wrong password from 127.0.0.4 (1 in a row)\n",
          "tessmirel: security: wrong password from 127.0.0.4 (5 in a row)\n",
          "tessmirel: security: too many wrong passwords from 127.0.0.4: its connections are "
          "refused for 10 s\n",
          "tessmirel: security: refused a connection from 127.0.0.4, blocked for "}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    }
    EXPECT_EQ(text.find("127.0.0.5"), std::string::npos);
    EXPECT_EQ(text.find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace tessmirel::test
