// What an upload may not do to the files root: replace a file its user could not write, or
// leave its temporary file behind when the server is killed mid-upload.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/files/LeftoverUploads.h"
#include "platform/linux/files/PosixDeviceFiles.h"
#include "platform/linux/files/PosixReplacementFile.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel::platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::vector<std::string> NamesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(directory))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class UploadGuardsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::path(scratch_.Path()) / "root";
        fs::create_directories(root_ / "sub" / "deeper");
    }
    void Write(const fs::path& path, const std::string& text) const {
        test::WriteFile(path.string(), text);
    }

    test::TemporaryDirectory scratch_;
    fs::path root_;
};

// Runs `check` in a child as the user "nobody" when the test runs as root (root may write any
// file, so only another user shows the refusal); its exit status 0 means every check held.
int AsAnotherUser(const std::function<int()>& check) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(100);
        ::_exit(check());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(UploadGuardsTest, AnUploadIsRefusedOverAFileItsUserCouldNotWrite) {
    Write(root_ / "read-only.txt", "kept");
    Write(root_ / "other-users.txt", "kept too");
    Write(root_ / "writable.txt", "replaced");
    ::chmod((root_ / "read-only.txt").c_str(), 0444);
    ::chmod((root_ / "other-users.txt").c_str(), 0644);
    const bool root = ::geteuid() == 0;
    if (root) {
        // The directory lets "nobody" rename over anything in it; the files decide.
        ::chmod(scratch_.Path().c_str(), 0755);
        ::chmod(root_.c_str(), 0777);
        ::chown((root_ / "read-only.txt").c_str(), kNobody, kNobody);
        ::chown((root_ / "writable.txt").c_str(), kNobody, kNobody);
    }
    auto check = [this, root]() -> int {
        PosixDeviceFiles files(root_.string());
        int failed = 0;
        if (files.CreateReplacement("\\read-only.txt") != nullptr) failed |= 1;
        if (root && files.CreateReplacement("\\other-users.txt") != nullptr) failed |= 2;
        auto writable = files.CreateReplacement("\\writable.txt");
        if (writable == nullptr || !writable->Commit()) failed |= 4;
        auto fresh = files.CreateReplacement("\\fresh.txt");
        if (fresh == nullptr || !fresh->Commit()) failed |= 8;
        return failed;
    };
    EXPECT_EQ(root ? AsAnotherUser(check) : check(), 0);
    EXPECT_EQ(test::ReadFile((root_ / "read-only.txt").string()), "kept");
    EXPECT_EQ(test::ReadFile((root_ / "other-users.txt").string()), "kept too");
    EXPECT_EQ(test::ReadFile((root_ / "writable.txt").string()), "");
}

TEST_F(UploadGuardsTest, AnUploadHasNoNameUntilItIsCommitted) {
    Write(root_ / "hello.txt", "hello");
    PosixDeviceFiles files(root_.string());
    auto upload = files.CreateReplacement("\\hello.txt");
    ASSERT_NE(upload, nullptr);
    const std::uint8_t data[] = {'n', 'e', 'w'};
    ASSERT_TRUE(upload->Write(data, sizeof data));
    if (!static_cast<PosixReplacementFile&>(*upload).TemporaryName().empty())
        GTEST_SKIP() << "no O_TMPFILE on this file system";
    // Nothing to list and nothing a killed server could leave behind.
    EXPECT_EQ(NamesIn(root_), (std::vector<std::string>{"hello.txt", "sub"}));
    ASSERT_TRUE(upload->Commit());
    EXPECT_EQ(test::ReadFile((root_ / "hello.txt").string()), "new");
    EXPECT_EQ(NamesIn(root_), (std::vector<std::string>{"hello.txt", "sub"}));
    // Dropped before its commit: nothing at all.
    auto dropped = files.CreateReplacement("\\sub\\new.txt");
    ASSERT_NE(dropped, nullptr);
    ASSERT_TRUE(dropped->Write(data, sizeof data));
    dropped.reset();
    EXPECT_EQ(NamesIn(root_ / "sub"), std::vector<std::string>{"deeper"});
}

// For an end that cannot wait for the uploads' threads (the X display lost): the named
// temporary files go, the targets stay as they were.
TEST_F(UploadGuardsTest, PendingNamedUploadsAreRemovedWithoutTheirThreads) {
    Write(root_ / "hello.txt", "hello");
    PosixDeviceFiles files(root_.string(), SymlinkPolicy::Automatic, TemporaryNaming::Named);
    auto pending = files.CreateReplacement("\\hello.txt");
    auto done = files.CreateReplacement("\\sub\\done.txt");
    ASSERT_NE(pending, nullptr);
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(done->Commit());
    ASSERT_EQ(NamesIn(root_).size(), 3u);  // hello.txt, sub and the pending upload's file
    RemovePendingTemporaryUploads();
    EXPECT_EQ(NamesIn(root_), (std::vector<std::string>{"hello.txt", "sub"}));
    EXPECT_EQ(NamesIn(root_ / "sub"), (std::vector<std::string>{"deeper", "done.txt"}));
    EXPECT_FALSE(pending->Commit());
    EXPECT_EQ(test::ReadFile((root_ / "hello.txt").string()), "hello");
}

TEST_F(UploadGuardsTest, StartUpRemovesOnlyLeftoverUploadsNobodyWrites) {
    const std::string leftover = ".[upload 0123456789abcdef]";
    Write(root_ / leftover, "half");
    Write(root_ / "sub" / "deeper" / ".[upload fedcba9876543210]", "half");
    // Names that are not ours, a directory of our name, and one a running upload holds.
    Write(root_ / ".[upload 0123]", "someone's");
    Write(root_ / "[upload 0123456789abcdef]", "someone's");
    Write(root_ / ".[upload 0123456789ABCDEF]", "someone's");
    fs::create_directory(root_ / "sub" / ".[upload 1111111111111111]");
    Write(root_ / "sub" / ".[upload 2222222222222222]", "being written");
    const int held =
        ::open((root_ / "sub" / ".[upload 2222222222222222]").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // A link out of the root is not followed.
    const fs::path outside = fs::path(scratch_.Path()) / "outside";
    fs::create_directory(outside);
    Write(outside / ".[upload 3333333333333333]", "outside");
    fs::create_directory_symlink(outside, root_ / "out");

    PosixDeviceFiles files(root_.string());
    LeftoverWalkResult result = files.RemoveLeftoverUploads();
    ::close(held);
    EXPECT_EQ(result.removed, 2u);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(NamesIn(root_),
              (std::vector<std::string>{".[upload 0123456789ABCDEF]", ".[upload 0123]",
                                        "[upload 0123456789abcdef]", "out", "sub"}));
    EXPECT_EQ(NamesIn(root_ / "sub" / "deeper"), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(root_ / "sub" / ".[upload 1111111111111111]"));
    EXPECT_TRUE(fs::exists(root_ / "sub" / ".[upload 2222222222222222]"));
    EXPECT_TRUE(fs::exists(outside / ".[upload 3333333333333333]"));
}

TEST_F(UploadGuardsTest, TheLeftoverWalkIsBounded) {
    Write(root_ / "sub" / "deeper" / ".[upload fedcba9876543210]", "half");
    PosixDeviceFiles files(root_.string());
    LeftoverWalkResult shallow = files.RemoveLeftoverUploads({.depth = 1, .entries = 1000});
    EXPECT_FALSE(shallow.complete);
    EXPECT_EQ(shallow.removed, 0u);
    LeftoverWalkResult few = files.RemoveLeftoverUploads({.depth = 16, .entries = 2});
    EXPECT_FALSE(few.complete);
    LeftoverWalkResult whole = files.RemoveLeftoverUploads();
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.removed, 1u);
}

}  // namespace
}  // namespace tessmirel::platform
