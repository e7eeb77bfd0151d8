#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/Socket.h"
#include "platform/linux/tls/GnuTlsChannels.h"
#include "platform/linux/tls/TlsCertificate.h"
#include "tests/support/AddressConnect.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/tls/TlsTestClient.h"

namespace tessmirel {
namespace {

using platform::GnuTlsChannels;
using platform::Socket;
using platform::TlsCertificate;
using platform::TlsMode;

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    return bytes;
}

bool SendAllPlain(Socket& socket, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        long sent = socket.Send(bytes.data() + done, bytes.size() - done);
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

std::string ReceivePlain(Socket& socket, std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        long got = socket.Receive(bytes.data() + done, length - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// Waits, within a bound, until `condition` holds.
template <typename Condition>
bool Eventually(Condition condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class TlsChannelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        bool created = false;
        std::string error;
        ASSERT_TRUE(TlsCertificate::EnsureSelfSigned(CertificatePath(), KeyPath(), "tessmirel-test", created, error))
            << error;
        ASSERT_TRUE(created);
        channels_ = GnuTlsChannels::Create(CertificatePath(), KeyPath(), error);
        ASSERT_NE(channels_, nullptr) << error;
        listener_ = Socket::CreateTcp();
        ASSERT_TRUE(listener_.Bind(0x7f000001u, 0));
        ASSERT_TRUE(listener_.Listen(8));
    }

    std::string CertificatePath() const { return home_.File("tls-certificate.pem"); }
    std::string KeyPath() const { return home_.File("tls-key.pem"); }

    struct Session {
        std::unique_ptr<test::TlsTestClient> viewer;
        std::optional<Socket> plaintext;
        std::string serverError;
        std::string viewerError;
        bool viewerHandshook = false;
    };

    // A viewer connected on loopback and the server's Secure() of its socket, side by side.
    Session Open(TlsMode mode, bool viewerAnonymous, const std::string& trusted = {}) {
        Session session;
        int descriptor = test::ConnectToAddress("127.0.0.1", listener_.LocalPort());
        EXPECT_GE(descriptor, 0);
        Socket accepted;
        EXPECT_EQ(listener_.Accept(accepted), Socket::AcceptStatus::Accepted);
        auto server = std::async(std::launch::async, [&, socket = std::move(accepted)]() mutable {
            return channels_->Secure(std::move(socket), mode, 10000, session.serverError);
        });
        session.viewer = std::make_unique<test::TlsTestClient>(descriptor, viewerAnonymous, trusted);
        session.viewerHandshook = session.viewer->Handshake(session.viewerError);
        session.plaintext = server.get();
        return session;
    }

    test::TemporaryDirectory home_;
    std::unique_ptr<GnuTlsChannels> channels_;
    Socket listener_;
};

TEST_F(TlsChannelsTest, TheCertificateIsMadeOncePrivateAndKeepsItsFingerprint) {
    struct stat key {};
    ASSERT_EQ(stat(KeyPath().c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    std::string error;
    std::string first = TlsCertificate::Fingerprint(CertificatePath(), error);
    EXPECT_EQ(first.size(), 32u * 3 - 1) << error;

    bool created = true;
    EXPECT_TRUE(TlsCertificate::EnsureSelfSigned(CertificatePath(), KeyPath(), "other", created, error));
    EXPECT_FALSE(created);
    EXPECT_EQ(TlsCertificate::Fingerprint(CertificatePath(), error), first);
    EXPECT_EQ(channels_->CertificateFingerprint(), first);

    // A key without its certificate is not silently replaced.
    test::TemporaryDirectory other;
    test::WriteFile(other.File("tls-key.pem"), "-----BEGIN PRIVATE KEY-----\n");
    EXPECT_FALSE(TlsCertificate::EnsureSelfSigned(other.File("tls-certificate.pem"), other.File("tls-key.pem"),
                                                  "host", created, error));
    EXPECT_NE(error.find("tls-certificate.pem"), std::string::npos) << error;
}

TEST_F(TlsChannelsTest, TheKeyStaysPrivateUnderAnOpenUmask) {
    test::TemporaryDirectory other;
    mode_t previous = umask(0);
    bool created = false;
    std::string error;
    bool made = TlsCertificate::EnsureSelfSigned(other.File("c.pem"), other.File("k.pem"), "host", created, error);
    umask(previous);
    ASSERT_TRUE(made) << error;
    struct stat key {};
    ASSERT_EQ(stat(other.File("k.pem").c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
}

TEST_F(TlsChannelsTest, BytesCrossBothWaysInEitherMode) {
    struct Case {
        TlsMode mode;
        bool viewerAnonymous;
    };
    for (Case c : {Case{TlsMode::Certificate, false}, Case{TlsMode::Anonymous, true}}) {
        Session session = Open(c.mode, c.viewerAnonymous, c.mode == TlsMode::Certificate ? CertificatePath() : "");
        ASSERT_TRUE(session.viewerHandshook) << session.viewerError;
        ASSERT_TRUE(session.plaintext.has_value()) << session.serverError;
        if (c.mode == TlsMode::Certificate) {
            EXPECT_EQ(session.viewer->VerifyStatus("localhost"), 0u);
            EXPECT_NE(session.viewer->VerifyStatus("elsewhere.example"), 0u);
        }

        ASSERT_TRUE(session.viewer->SendAll("RFB 003.008\n"));
        EXPECT_EQ(ReceivePlain(*session.plaintext, 12), "RFB 003.008\n");
        // More than the pair and the TCP buffers hold at once, so both directions wait and resume.
        std::string large = Pattern(3 << 20);
        auto writer = std::async(std::launch::async, [&] { return SendAllPlain(*session.plaintext, large); });
        EXPECT_EQ(session.viewer->ReceiveExact(large.size()), large);
        EXPECT_TRUE(writer.get());
        std::string upward = Pattern(1 << 20);
        auto reader = std::async(std::launch::async, [&] { return ReceivePlain(*session.plaintext, upward.size()); });
        ASSERT_TRUE(session.viewer->SendAll(upward));
        EXPECT_EQ(reader.get(), upward);
    }
}

TEST_F(TlsChannelsTest, AViewerThatSpeaksNoTlsIsRefusedPromptly) {
    int descriptor = test::ConnectToAddress("127.0.0.1", listener_.LocalPort());
    ASSERT_GE(descriptor, 0);
    Socket accepted;
    ASSERT_EQ(listener_.Accept(accepted), Socket::AcceptStatus::Accepted);
    std::string error;
    auto server = std::async(std::launch::async, [&, socket = std::move(accepted)]() mutable {
        return channels_->Secure(std::move(socket), TlsMode::Certificate, 10000, error);
    });
    const char plain[] = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(send(descriptor, plain, sizeof plain - 1, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof plain - 1));
    EXPECT_FALSE(server.get().has_value());
    EXPECT_NE(error.find("TLS handshake"), std::string::npos) << error;
    close(descriptor);
    EXPECT_EQ(channels_->ActivePumps(), 0u);
}

TEST_F(TlsChannelsTest, AnAnonymousSessionIsNotOfferedToAViewerThatWantsACertificate) {
    Session session = Open(TlsMode::Anonymous, false, CertificatePath());
    EXPECT_FALSE(session.viewerHandshook);
    EXPECT_FALSE(session.plaintext.has_value());
}

TEST_F(TlsChannelsTest, EitherSideClosingEndsTheOther) {
    {
        Session session = Open(TlsMode::Anonymous, true);
        ASSERT_TRUE(session.plaintext.has_value()) << session.serverError;
        ASSERT_TRUE(SendAllPlain(*session.plaintext, "last words"));
        session.plaintext->ShutdownBoth();
        EXPECT_EQ(session.viewer->ReceiveExact(10), "last words");
        char byte;
        EXPECT_LE(session.viewer->ReceiveSome(&byte, 1), 0);
    }
    EXPECT_TRUE(Eventually([&] { return channels_->ActivePumps() == 0; }));
    {
        Session session = Open(TlsMode::Anonymous, true);
        ASSERT_TRUE(session.plaintext.has_value()) << session.serverError;
        ASSERT_TRUE(session.viewer->SendAll("bye"));
        session.viewer.reset();  // closes the viewer's TCP socket
        EXPECT_EQ(ReceivePlain(*session.plaintext, 3), "bye");
        char byte;
        EXPECT_EQ(session.plaintext->Receive(&byte, 1), 0);
    }
    EXPECT_TRUE(Eventually([&] { return channels_->ActivePumps() == 0; }));
    {
        // Writing on towards a viewer that has gone raises no SIGPIPE (which would end the
        // whole process): only its session ends.
        Session session = Open(TlsMode::Anonymous, true);
        ASSERT_TRUE(session.plaintext.has_value()) << session.serverError;
        session.viewer.reset();
        std::string chunk = Pattern(64 << 10);
        for (int i = 0; i < 64 && session.plaintext->Send(chunk.data(), chunk.size()) > 0; ++i) {
        }
    }
    EXPECT_TRUE(Eventually([&] { return channels_->ActivePumps() == 0; }));
}

TEST_F(TlsChannelsTest, AViewerThatStopsReadingHoldsBackTheWriterNotMemory) {
    Session session = Open(TlsMode::Anonymous, true);
    ASSERT_TRUE(session.plaintext.has_value()) << session.serverError;
    ASSERT_TRUE(session.plaintext->SetNonBlocking(true));
    std::string chunk = Pattern(64 << 10);
    std::size_t taken = 0;
    for (int i = 0; i < 4096; ++i) {  // at most 256 MiB offered
        long sent = session.plaintext->Send(chunk.data(), chunk.size());
        if (sent <= 0) break;
        taken += static_cast<std::size_t>(sent);
    }
    // The socket buffers and one record in the pump, nothing more.
    EXPECT_LT(taken, std::size_t{64} << 20);
    session.plaintext->ShutdownBoth();
    EXPECT_TRUE(Eventually([&] { return channels_->ActivePumps() == 0; }));
}

}  // namespace
}  // namespace tessmirel
