// The diagnostic log: a new file at every open, texts as they are, nothing while off or closed,
// whole lines from many threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/virtual/RecordingMessageBoxes.h"
#include "log/DebugLog.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel {
namespace {

using test::ReadFile;
using test::TemporaryDirectory;

class DebugLogTest : public ::testing::Test {
protected:
    TemporaryDirectory home;
    platform::RecordingMessageBoxes boxes;
    DebugLog log{home.Path(), boxes};
};

TEST_F(DebugLogTest, LivesInTheHomeDirectory) { EXPECT_EQ(log.BuildPath(), home.Path() + "log.txt"); }

TEST_F(DebugLogTest, EveryOpenStartsAnEmptyLogAndTextsGoInUnchanged) {
    test::WriteFile(log.BuildPath(), "old lines\n");
    log.SetEnabled(true);
    log.Open();
    log.Write("#31: Client Version:RFB %s%n%d\n");
    log.Write("#1: Error sending fb update header");
    log.Write("#40 FBUpdate: package size:153600\n");
    log.Close();
    EXPECT_EQ(ReadFile(log.BuildPath()),
              "#31: Client Version:RFB %s%n%d\n#1: Error sending fb update header#40 FBUpdate: package size:153600\n");
    // Off and on again: the earlier lines are gone.
    log.Open();
    log.Write("again\n");
    log.Close();
    EXPECT_EQ(ReadFile(log.BuildPath()), "again\n");
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(DebugLogTest, EveryTextIsInTheFileAsSoonAsItIsWritten) {
    log.SetEnabled(true);
    log.Open();
    log.Write("# Tessmirel Server v1.4.1.0\n");
    EXPECT_EQ(ReadFile(log.BuildPath()), "# Tessmirel Server v1.4.1.0\n");
    log.Write("#1: Error sending fb update header");
    EXPECT_EQ(ReadFile(log.BuildPath()),
              "# Tessmirel Server v1.4.1.0\n#1: Error sending fb update header");
    log.Close();
}

struct LimitCase {
    const char* name;
    std::vector<std::string> texts;
    std::string expected;  // the file afterwards, without the last line
    bool full;
};

TEST(DebugLogLimitTest, StopsGrowingAtTheLimitWithOneLastLine) {
    const std::string last = "# The log has reached its limit of 200 bytes; later lines are not written\n";
    // With its line feed 50 bytes: two fit beside the last line, a third does not.
    const std::string line50(49, 'a');
    const LimitCase cases[] = {
        {"UnderTheLimit", {line50 + "\n", line50 + "\n"}, line50 + "\n" + line50 + "\n", false},
        {"WholeLinesThenTheLastLine",
         {line50 + "\n", line50 + "\n", line50 + "\n", "dropped\n", "also dropped\n"},
         line50 + "\n" + line50 + "\n",
         true},
        {"ACutLineIsEndedFirst", {line50 + "\n", line50, line50 + "\n"}, line50 + "\n" + line50 + "\n", true},
        {"OneTextBeyondTheLimit", {std::string(500, 'x') + "\n"}, "", true},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory home;
        platform::RecordingMessageBoxes boxes;
        DebugLog log(home.Path(), boxes, 200);
        log.SetEnabled(true);
        log.Open();
        for (const std::string& text : c.texts) log.Write(text);
        std::string file = ReadFile(log.BuildPath());
        EXPECT_EQ(file, c.full ? c.expected + last : c.expected);
        EXPECT_LE(file.size(), 200u);
        // A new open starts a new file with room again.
        log.Open();
        log.Write("fresh\n");
        EXPECT_EQ(ReadFile(log.BuildPath()), "fresh\n");
    }
}

TEST_F(DebugLogTest, NothingIsWrittenWhileOffOrClosed) {
    log.Write("before any open\n");
    log.SetEnabled(true);
    log.Write("enabled but not open\n");
    log.Open();
    log.Write("kept\n");
    log.SetEnabled(false);
    log.Write("while off\n");
    log.SetEnabled(true);
    log.Close();
    log.Write("after close\n");
    EXPECT_EQ(ReadFile(log.BuildPath()), "kept\n");
}

TEST_F(DebugLogTest, OpenWhileOffCreatesNothing) {
    log.Open();
    log.Write("x\n");
    EXPECT_FALSE(std::filesystem::exists(log.BuildPath()));
}

TEST_F(DebugLogTest, AFileThatCannotBeCreatedIsReportedAtEveryOpen) {
    // The home "directory" is a regular file, so nothing can be created below it (even as root).
    test::WriteFile(home.File("not-a-directory"), "");
    DebugLog blocked(home.File("not-a-directory") + "/", boxes);
    blocked.SetEnabled(true);
    blocked.Open();
    blocked.Write("dropped\n");
    blocked.Open();
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0], (platform::RecordingMessageBoxes::Box{"File open failed", "Tessmirel",
                                                                      platform::MessageIcon::None}));
    EXPECT_TRUE(blocked.IsEnabled());
}

TEST_F(DebugLogTest, LinesFromManyThreadsArriveWhole) {
    log.SetEnabled(true);
    log.Open();
    constexpr int kThreads = 8, kLines = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            std::string line = "#40 thread " + std::to_string(t) + " " + std::string(200, 'a' + t) + "\n";
            for (int i = 0; i < kLines; ++i) log.Write(line);
        });
    // Switching the log off and on while the others write must not lose a line's integrity.
    for (int i = 0; i < 20; ++i) {
        log.Close();
        log.Open();
    }
    for (auto& writer : writers) writer.join();
    log.Close();
    std::string content = ReadFile(log.BuildPath());
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string line = content.substr(start, end - start);
        ASSERT_EQ(line.size(), std::string("#40 thread 0 ").size() + 200) << line;
        char fill = line.back();
        EXPECT_EQ(line.substr(13), std::string(200, fill));
        start = end + 1;
    }
}

}  // namespace
}  // namespace tessmirel
