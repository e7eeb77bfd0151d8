// Reading a password line: from a pipe as it comes, and cancelled by SIGINT or SIGTERM.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "platform/linux/terminal/ReadSecretLine.h"
#include "tests/settings/CaseName.h"

namespace tessmirel::platform {
namespace {

// Both ends of a pipe, closed on destruction.
class Pipe {
public:
    Pipe() {
        if (pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
    }
    ~Pipe() {
        CloseWriteEnd();
        if (ends_[0] >= 0) close(ends_[0]);
    }
    int ReadEnd() const { return ends_[0]; }
    void Write(const std::string& text) const {
        ASSERT_EQ(write(ends_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void CloseWriteEnd() {
        if (ends_[1] >= 0) close(ends_[1]);
        ends_[1] = -1;
    }

private:
    int ends_[2] = {-1, -1};
};

struct LineCase {
    const char* name;
    std::string input;
    std::vector<SecretLine> lines;  // read one after another
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class ReadSecretLineFromPipe : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadSecretLineFromPipe, GivesTheLines) {
    Pipe input;
    input.Write(GetParam().input);
    input.CloseWriteEnd();
    for (const SecretLine& expected : GetParam().lines) {
        SecretLine line = ReadSecretLine(input.ReadEnd(), -1, "unused prompt", 8);
        EXPECT_EQ(line.status, expected.status);
        EXPECT_EQ(line.text, expected.text);
    }
}

using enum SecretLineStatus;

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadSecretLineFromPipe,
    ::testing::Values(
        LineCase{"OneLine", "secret\n", {{Read, "secret"}, {EndOfInput, ""}}},
        LineCase{"LinesOneByOne", "first\nsecond\n", {{Read, "first"}, {Read, "second"}}},
        LineCase{"NoLineFeedAtTheEnd", "last", {{Read, "last"}, {EndOfInput, ""}}},
        LineCase{"EmptyLineIsAnEmptyPassword", "\n", {{Read, ""}}},
        LineCase{"NothingAtAll", "", {{EndOfInput, ""}}},
        LineCase{"CarriageReturnDropped", "pw\r\n", {{Read, "pw"}}},
        LineCase{"InnerSpacesKept", " a b \n", {{Read, " a b "}}},
        LineCase{"ExactlyTheLimit", "12345678\n", {{Read, "12345678"}}},
        LineCase{
            "BeyondTheLimitIsReadToItsEnd", "123456789\nnext\n", {{TooLong, ""}, {Read, "next"}}}),
    test::CaseName());

TEST(ReadSecretLine, TerminationSignalCancelsTheWait) {
    // Held back in this thread, so the signal stays pending for the reader instead of ending
    // the test.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &set, &saved);
    Pipe input;  // its write end stays open: no byte ever comes
    pthread_kill(pthread_self(), SIGTERM);
    SecretLine line = ReadSecretLine(input.ReadEnd(), -1, "", 8);
    EXPECT_EQ(line.status, Cancelled);
    // The signal was taken: nothing is pending any more.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGTERM), 0);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

TEST(ReadSecretLine, APipeIsNoTerminal) {
    Pipe input;
    EXPECT_FALSE(IsTerminal(input.ReadEnd()));
}

}  // namespace
}  // namespace tessmirel::platform
