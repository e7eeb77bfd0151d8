// The password throttle on its own, with a clock the test moves: blocks begin after five wrong
// answers, double and stop at ten minutes, end with a right answer, and touch no other address;
// answers still outstanding count, so parallel handshakes get no more guesses than serial ones.
#include "rfb/AuthenticationThrottle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessmirel {
namespace {

using namespace std::chrono_literals;
using std::chrono::seconds;

class RecordingReport final : public SecurityReport {
public:
    void PasswordRefused(const std::string& address, int failures) override {
        lines.push_back("wrong " + address + " " + std::to_string(failures));
    }
    void AddressBlocked(const std::string& address, seconds duration) override {
        lines.push_back("blocked " + address + " " + std::to_string(duration.count()));
    }
    void ConnectionRefused(const std::string& address, seconds remaining) override {
        lines.push_back("refused " + address + " " + std::to_string(remaining.count()));
    }
    std::vector<std::string> lines;
};

class ThrottleTest : public ::testing::Test {
protected:
    AuthenticationThrottle::Clock Clock() {
        return [this] { return now; };
    }
    // Whether a challenge would be given now (the attempt is then abandoned unanswered).
    bool MayAttempt(const std::string& address) { return throttle.Begin(address).has_value(); }
    void Fail(const std::string& address, int times) {
        for (int i = 0; i < times; ++i) {
            auto attempt = throttle.Begin(address);
            ASSERT_TRUE(attempt) << address << " refused before its wrong answer " << i;
            attempt->Failed();
        }
    }
    void Succeed(const std::string& address) {
        auto attempt = throttle.Begin(address);
        ASSERT_TRUE(attempt) << address;
        attempt->Succeeded();
    }

    std::chrono::steady_clock::time_point now{};
    RecordingReport report;
    AuthenticationThrottle throttle{report, Clock()};
};

TEST_F(ThrottleTest, FiveWrongAnswersBlockThatAddressAloneForTenSeconds) {
    Fail("127.0.0.1", 4);
    EXPECT_TRUE(MayAttempt("127.0.0.1"));
    Fail("127.0.0.1", 1);
    EXPECT_FALSE(MayAttempt("127.0.0.1"));
    EXPECT_TRUE(MayAttempt("127.0.0.2"));
    now += 9999ms;
    EXPECT_FALSE(MayAttempt("127.0.0.1"));
    now += 1ms;
    EXPECT_TRUE(MayAttempt("127.0.0.1"));
    EXPECT_EQ(report.lines, (std::vector<std::string>{"wrong 127.0.0.1 1", "wrong 127.0.0.1 2",
                                                      "wrong 127.0.0.1 3", "wrong 127.0.0.1 4",
                                                      "wrong 127.0.0.1 5", "blocked 127.0.0.1 10",
                                                      "refused 127.0.0.1 10"}));
}

TEST_F(ThrottleTest, EachFurtherFailureDoublesTheBlockUpToTenMinutes) {
    Fail("198.51.100.7", 5);
    const std::vector<int> expected = {10, 20, 40, 80, 160, 320, 600, 600, 600};
    std::vector<int> blocks;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Still refused a moment before the block ends, let through when it has.
        seconds block{expected[i]};
        now += block - 1s;
        EXPECT_FALSE(MayAttempt("198.51.100.7")) << i;
        now += 1s;
        auto attempt = throttle.Begin("198.51.100.7");
        ASSERT_TRUE(attempt) << i;
        report.lines.clear();
        attempt->Failed();
        ASSERT_EQ(report.lines.size(), 2u);
        blocks.push_back(std::stoi(report.lines[1].substr(report.lines[1].rfind(' ') + 1)));
    }
    std::vector<int> following(expected.begin() + 1, expected.end());
    following.push_back(600);
    EXPECT_EQ(blocks, following);
}

TEST_F(ThrottleTest, ARightAnswerForgetsTheFailures) {
    Fail("10.0.0.1", 4);
    Succeed("10.0.0.1");
    Fail("10.0.0.1", 4);
    EXPECT_TRUE(MayAttempt("10.0.0.1"));
    Fail("10.0.0.1", 1);
    EXPECT_FALSE(MayAttempt("10.0.0.1"));
    // After a long block, a right answer ends the doubling too.
    Fail("10.0.0.2", 5);
    for (int i = 0; i < 6; ++i) {
        now += 10min;
        Fail("10.0.0.2", 1);
    }
    now += 10min;
    Succeed("10.0.0.2");
    report.lines.clear();
    Fail("10.0.0.2", 5);
    EXPECT_EQ(report.lines.back(), "blocked 10.0.0.2 10");
}

TEST_F(ThrottleTest, RefusalsAreReportedOncePerBlock) {
    Fail("127.0.0.1", 5);
    report.lines.clear();
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(MayAttempt("127.0.0.1"));
    now += 10s;
    Fail("127.0.0.1", 1);
    now += 3s;
    EXPECT_FALSE(MayAttempt("127.0.0.1"));
    EXPECT_FALSE(MayAttempt("127.0.0.1"));
    EXPECT_EQ(report.lines, (std::vector<std::string>{"refused 127.0.0.1 10", "wrong 127.0.0.1 6",
                                                      "blocked 127.0.0.1 20", "refused 127.0.0.1 17"}));
}

TEST_F(ThrottleTest, AnswersStillOutstandingCountAgainstTheAddress) {
    std::vector<AuthenticationThrottle::Attempt> waiting;
    for (int i = 0; i < 5; ++i) {
        auto attempt = throttle.Begin("192.0.2.1");
        ASSERT_TRUE(attempt) << i;
        waiting.push_back(std::move(*attempt));
    }
    EXPECT_FALSE(MayAttempt("192.0.2.1"));  // a sixth challenge while five answers are out
    EXPECT_TRUE(MayAttempt("192.0.2.2"));
    waiting.pop_back();  // a viewer that left without answering guessed nothing
    auto again = throttle.Begin("192.0.2.1");
    ASSERT_TRUE(again);
    waiting.push_back(std::move(*again));
    for (auto& attempt : waiting) attempt.Failed();
    EXPECT_EQ(report.lines.back(), "blocked 192.0.2.1 10");
    EXPECT_EQ(report.lines.size(), 6u);  // five wrong answers, one block, no refusal told

    // When the block has run out, one challenge is out at a time.
    now += 10s;
    auto one = throttle.Begin("192.0.2.1");
    ASSERT_TRUE(one);
    EXPECT_FALSE(MayAttempt("192.0.2.1"));
    one->Failed();
    EXPECT_EQ(report.lines.back(), "blocked 192.0.2.1 20");

    // A right answer forgets the failures; an answer still out then counts from nothing.
    auto right = throttle.Begin("192.0.2.3");
    auto wrong = throttle.Begin("192.0.2.3");
    ASSERT_TRUE(right && wrong);
    Fail("192.0.2.3", 3);
    right->Succeeded();
    wrong->Failed();
    EXPECT_EQ(report.lines.back(), "wrong 192.0.2.3 1");
}

class ThrottleCapacity : public ::testing::Test {
protected:
    static AuthenticationThrottle::Policy SmallTable() {
        AuthenticationThrottle::Policy policy;
        policy.capacity = 3;
        return policy;
    }
    // A wrong answer from `address`; false when it was not even given a challenge.
    bool Fail(const std::string& address) {
        auto attempt = throttle.Begin(address);
        if (!attempt) return false;
        attempt->Failed();
        return true;
    }
    // How many wrong answers `addresses`, two rounds of four each, had judged.
    int Judged(const std::vector<std::string>& addresses) {
        int judged = 0;
        for (int round = 0; round < 2; ++round)
            for (const std::string& address : addresses)
                for (int i = 0; i < 4; ++i) judged += Fail(address) ? 1 : 0;
        return judged;
    }

    std::chrono::steady_clock::time_point now{};
    RecordingReport report;
    AuthenticationThrottle throttle{report, [this] { return now; }, SmallTable()};
};

TEST_F(ThrottleCapacity, AddressesBeyondTheTableShareOneBudget) {
    // Three addresses fill the table; each of the next ten could otherwise guess 4 in every round.
    std::vector<std::string> addresses;
    for (int i = 0; i < 13; ++i) addresses.push_back("192.0.2." + std::to_string(i));
    const int judged = Judged(addresses);
    // The three remembered get 4 + 1 each (the fifth blocks them); the ten share 5 between them.
    EXPECT_EQ(judged, 3 * 5 + 5);
    EXPECT_FALSE(throttle.Begin("192.0.2.12"));
    EXPECT_FALSE(throttle.Begin("192.0.2.0"));
}

TEST_F(ThrottleCapacity, AFullTableForgetsOnlyWhatHasNothingLeftToCount) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Fail("guesser"));
    ASSERT_TRUE(Fail("a"));
    ASSERT_TRUE(Fail("b"));
    // Well within the longest block: "guesser" keeps its four failures; its fifth blocks it.
    now += 60s;
    ASSERT_TRUE(Fail("newcomer"));
    ASSERT_TRUE(Fail("guesser"));
    EXPECT_FALSE(throttle.Begin("guesser"));
    // After the longest block with no wrong answer, the old entries make room again.
    now += 700s;
    report.lines.clear();
    ASSERT_TRUE(Fail("fresh"));
    EXPECT_EQ(report.lines, std::vector<std::string>{"wrong fresh 1"});
}

TEST_F(ThrottleCapacity, ARightAnswerDoesNotClearTheSharedBudget) {
    for (const char* address : {"a", "b", "c"}) ASSERT_TRUE(Fail(address));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Fail("guest " + std::to_string(i)));
    auto right = throttle.Begin("guest 4");
    ASSERT_TRUE(right);
    right->Succeeded();
    ASSERT_TRUE(Fail("guest 5"));
    EXPECT_FALSE(throttle.Begin("guest 6"));
}

// The attack as it was found: 4,200 addresses giving 4 wrong answers each, twice, against the
// full table of 4096. Before, all 33,600 answers were judged (every address 8 wrong in a row);
// now each remembered address is blocked at its fifth and the rest share one budget of five.
TEST(ThrottleCapacityAtScale, FortyTwoHundredAddressesGetNoMoreThanFiveGuessesEach) {
    std::chrono::steady_clock::time_point now{};
    RecordingReport report;
    AuthenticationThrottle throttle(report, [&] { return now; });
    int judged = 0;
    for (int round = 0; round < 2; ++round)
        for (int a = 0; a < 4200; ++a) {
            const std::string address = "10.0." + std::to_string(a / 256) + "." + std::to_string(a % 256);
            for (int i = 0; i < 4; ++i)
                if (auto attempt = throttle.Begin(address)) {
                    attempt->Failed();
                    ++judged;
                }
        }
    EXPECT_EQ(judged, 4096 * 5 + 5);
}

TEST(ThrottleAddressGroups, IPv6AddressesCountByTheirSlash64) {
    std::chrono::steady_clock::time_point now{};
    RecordingReport report;
    AuthenticationThrottle throttle(report, [&] { return now; });
    for (int i = 1; i <= 5; ++i) {
        auto attempt = throttle.Begin("2001:db8:1:2::" + std::to_string(i));
        ASSERT_TRUE(attempt) << i;
        attempt->Failed();
    }
    EXPECT_FALSE(throttle.Begin("2001:db8:1:2:ffff::9"));
    EXPECT_TRUE(throttle.Begin("2001:db8:1:3::1"));
    // An IPv4 peer seen through an IPv6 socket is the IPv4 address.
    for (int i = 0; i < 5; ++i) {
        auto attempt = throttle.Begin("::ffff:192.0.2.7");
        ASSERT_TRUE(attempt);
        attempt->Failed();
    }
    EXPECT_FALSE(throttle.Begin("192.0.2.7"));
}

}  // namespace
}  // namespace tessmirel
