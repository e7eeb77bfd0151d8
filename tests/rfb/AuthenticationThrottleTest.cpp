// The password throttle on its own, with a clock the test moves: blocks begin after five wrong
// answers, double and stop at ten minutes, end with a right answer, and touch no other address.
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
    void Fail(const std::string& address, int times) {
        for (int i = 0; i < times; ++i) throttle.RecordFailure(address);
    }

    std::chrono::steady_clock::time_point now{};
    RecordingReport report;
    AuthenticationThrottle throttle{report, Clock()};
};

TEST_F(ThrottleTest, FiveWrongAnswersBlockThatAddressAloneForTenSeconds) {
    Fail("127.0.0.1", 4);
    EXPECT_TRUE(throttle.MayAttempt("127.0.0.1"));
    Fail("127.0.0.1", 1);
    EXPECT_FALSE(throttle.MayAttempt("127.0.0.1"));
    EXPECT_TRUE(throttle.MayAttempt("127.0.0.2"));
    now += 9999ms;
    EXPECT_FALSE(throttle.MayAttempt("127.0.0.1"));
    now += 1ms;
    EXPECT_TRUE(throttle.MayAttempt("127.0.0.1"));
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
        EXPECT_FALSE(throttle.MayAttempt("198.51.100.7")) << i;
        now += 1s;
        EXPECT_TRUE(throttle.MayAttempt("198.51.100.7")) << i;
        report.lines.clear();
        throttle.RecordFailure("198.51.100.7");
        ASSERT_EQ(report.lines.size(), 2u);
        blocks.push_back(std::stoi(report.lines[1].substr(report.lines[1].rfind(' ') + 1)));
    }
    std::vector<int> following(expected.begin() + 1, expected.end());
    following.push_back(600);
    EXPECT_EQ(blocks, following);
}

TEST_F(ThrottleTest, ARightAnswerForgetsTheFailures) {
    Fail("10.0.0.1", 4);
    throttle.RecordSuccess("10.0.0.1");
    Fail("10.0.0.1", 4);
    EXPECT_TRUE(throttle.MayAttempt("10.0.0.1"));
    Fail("10.0.0.1", 1);
    EXPECT_FALSE(throttle.MayAttempt("10.0.0.1"));
    // After a long block, a right answer ends the doubling too.
    Fail("10.0.0.2", 5);
    for (int i = 0; i < 6; ++i) {
        now += 10min;
        Fail("10.0.0.2", 1);
    }
    now += 10min;
    ASSERT_TRUE(throttle.MayAttempt("10.0.0.2"));
    throttle.RecordSuccess("10.0.0.2");
    report.lines.clear();
    Fail("10.0.0.2", 5);
    EXPECT_EQ(report.lines.back(), "blocked 10.0.0.2 10");
}

TEST_F(ThrottleTest, RefusalsAreReportedOncePerBlock) {
    Fail("127.0.0.1", 5);
    report.lines.clear();
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(throttle.MayAttempt("127.0.0.1"));
    now += 10s;
    Fail("127.0.0.1", 1);
    now += 3s;
    EXPECT_FALSE(throttle.MayAttempt("127.0.0.1"));
    EXPECT_FALSE(throttle.MayAttempt("127.0.0.1"));
    EXPECT_EQ(report.lines, (std::vector<std::string>{"refused 127.0.0.1 10", "wrong 127.0.0.1 6",
                                                      "blocked 127.0.0.1 20", "refused 127.0.0.1 17"}));
}

TEST(ThrottleCapacity, ManyAddressesKeepTheBlockedOnesAndBoundedMemory) {
    std::chrono::steady_clock::time_point now{};
    RecordingReport report;
    AuthenticationThrottle::Policy policy;
    policy.capacity = 3;
    AuthenticationThrottle throttle(report, [&] { return now; }, policy);
    for (int i = 0; i < 5; ++i) throttle.RecordFailure("blocked");
    for (int i = 0; i < 1000; ++i) throttle.RecordFailure("guest " + std::to_string(i));
    EXPECT_FALSE(throttle.MayAttempt("blocked"));
    // A table of three holds "blocked" and two guests at most: the early guests were forgotten.
    report.lines.clear();
    throttle.RecordFailure("guest 0");
    EXPECT_EQ(report.lines, std::vector<std::string>{"wrong guest 0 1"});
}

}  // namespace
}  // namespace tessmirel
