// The headless shell's own loop and single-instance channel, without any toolkit: tasks run in
// order on the thread that runs the loop, the quit ends it with its code, and a second claim of
// the same home asks the first, whose handler runs on its loop before the answer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/linux/system/HeadlessUiLoop.h"
#include "platform/linux/system/UnixInstanceChannel.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel::platform {
namespace {

TEST(HeadlessUiLoop, RunsTasksFromOtherThreadsInOrderUntilTheQuitAndReturnsItsCode) {
    HeadlessUiLoop loop;
    EXPECT_TRUE(loop.OnUiThread());
    std::vector<int> ran;  // touched only on the loop's thread
    std::atomic<bool> onLoopThread{true};
    std::thread poster([&] {
        EXPECT_FALSE(loop.OnUiThread());
        for (int i = 0; i < 100; ++i)
            loop.Post([&, i] {
                ran.push_back(i);
                if (!loop.OnUiThread()) onLoopThread = false;
            });
        loop.Post([&] { loop.PostQuit(7); });
        // After the quit: never run.
        loop.Post([&] { ran.push_back(-1); });
    });
    EXPECT_EQ(loop.Run(), 7);
    poster.join();
    EXPECT_TRUE(loop.QuitPosted());
    EXPECT_TRUE(onLoopThread);
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
}

TEST(HeadlessUiLoop, AQuitPostedBeforeRunEndsItAtOnceWithTheFirstCode) {
    HeadlessUiLoop loop;
    bool ran = false;
    loop.Post([&] { ran = true; });
    loop.PostQuit(3);
    loop.PostQuit(5);
    EXPECT_EQ(loop.Run(), 3);
    EXPECT_FALSE(ran);
}

TEST(UnixInstanceChannel, ASecondClaimAsksTheFirstAndReturnsOnceItsHandlerHasRun) {
    test::TemporaryDirectory home;
    HeadlessUiLoop loop;
    UnixInstanceChannel first(home.Path(), loop);
    ASSERT_TRUE(first.ClaimFirstInstance());
    std::atomic<int> asked{0};
    std::atomic<bool> handledOnLoop{true};
    first.SetRequestHandler([&] {
        ++asked;
        if (!loop.OnUiThread()) handledOnLoop = false;
    });
    // The loop's thread is the one that made it; the claims come from another.
    std::thread claims([&] {
        for (int i = 1; i <= 3; ++i) {
            HeadlessUiLoop otherLoop;
            UnixInstanceChannel second(home.Path(), otherLoop);
            EXPECT_FALSE(second.ClaimFirstInstance());
            EXPECT_EQ(asked.load(), i);
        }
        loop.PostQuit(0);
    });
    EXPECT_EQ(loop.Run(), 0);
    claims.join();
    EXPECT_TRUE(handledOnLoop);
    // Only the owner may ask.
    struct stat status {};
    ASSERT_EQ(::stat(first.SocketPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0077, 0u);
}

TEST(UnixInstanceChannel, ASocketLeftByAnInstanceThatDiedIsClaimedAndAnEndedOneIsGone) {
    test::TemporaryDirectory home;
    const std::string path = home.File("Tessmirel");
    {
        // Bound and closed without removing it: nobody answers there.
        const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(left);
    }
    HeadlessUiLoop loop;
    {
        UnixInstanceChannel channel(home.Path(), loop);
        EXPECT_TRUE(channel.ClaimFirstInstance());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".lock"));
    UnixInstanceChannel again(home.Path(), loop);
    EXPECT_TRUE(again.ClaimFirstInstance());
}

}  // namespace
}  // namespace tessmirel::platform
