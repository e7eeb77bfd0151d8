// Typing a password at a real terminal (a pseudo-terminal): no echo while it is typed, and the
// terminal as it was afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/linux/terminal/ReadSecretLine.h"

namespace tessmirel::platform {
namespace {

// A pseudo-terminal pair, closed on destruction.
class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    }
    ~PseudoTerminal() {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    int Master() const { return master_; }
    int Slave() const { return slave_; }

    // What the terminal shows until `expected` has appeared or the time is up.
    std::string ReadShownUntil(const std::string& expected, int timeoutMilliseconds) const {
        std::string shown;
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
        while (shown.find(expected) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            pollfd entry{master_, POLLIN, 0};
            if (left <= 0 || poll(&entry, 1, static_cast<int>(left)) <= 0) break;
            char buffer[256];
            ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0) break;
            shown.append(buffer, static_cast<std::size_t>(got));
        }
        return shown;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

TEST(TerminalEcho, TypedPasswordIsNotShownAndEchoComesBack) {
    PseudoTerminal terminal;
    ASSERT_GE(terminal.Slave(), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(terminal.Slave(), &before), 0);
    ASSERT_NE(before.c_lflag & ECHO, 0u);
    EXPECT_TRUE(IsTerminal(terminal.Slave()));

    std::future<SecretLine> line = std::async(std::launch::async, [&terminal] {
        return ReadSecretLine(terminal.Slave(), terminal.Slave(), "Password: ", 255);
    });
    // The prompt comes after echo is off, so typing may start once it shows.
    std::string shown = terminal.ReadShownUntil("Password: ", 10000);
    ASSERT_NE(shown.find("Password: "), std::string::npos) << shown;
    ASSERT_EQ(write(terminal.Master(), "hunter2\n", 8), 8);
    ASSERT_EQ(line.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    SecretLine result = line.get();
    EXPECT_EQ(result.status, SecretLineStatus::Read);
    EXPECT_EQ(result.text, "hunter2");

    shown = terminal.ReadShownUntil("\n", 10000);
    EXPECT_EQ(shown.find("hunter2"), std::string::npos) << shown;
    termios after{};
    ASSERT_EQ(tcgetattr(terminal.Slave(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

}  // namespace
}  // namespace tessmirel::platform
