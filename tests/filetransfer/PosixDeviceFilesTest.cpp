#include "platform/linux/files/PosixDeviceFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/linux/files/EntryAttributes.h"
#include "platform/linux/files/PosixReplacementFile.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel::platform {
namespace {

namespace fs = std::filesystem;

std::string ReadWholeFile(const fs::path& path) { return test::ReadFile(path.string()); }
void WriteWholeFile(const fs::path& path, const std::string& content) {
    test::WriteFile(path.string(), content);
}

std::string ReadAll(DeviceFile& file) {
    std::string content;
    std::uint8_t buffer[1000];
    long count = 0;
    while ((count = file.Read(buffer, sizeof buffer)) > 0) {
        content.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(count));
    }
    return content;
}

const FileEntry* Find(const std::vector<FileEntry>& entries, const std::string& name) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const FileEntry& entry) { return entry.name == name; });
    return it == entries.end() ? nullptr : &*it;
}

std::vector<std::string> Names(const std::vector<FileEntry>& entries) {
    std::vector<std::string> names;
    for (const FileEntry& entry : entries) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

// A files root inside a scratch directory, with a sibling "outside" that nothing may touch.
class DeviceFilesTest : public ::testing::TestWithParam<SymlinkPolicy> {
protected:
    void SetUp() override {
        root_ = fs::path(scratch_.Path()) / "root";
        outside_ = fs::path(scratch_.Path()) / "outside";
        fs::create_directories(root_ / "sub" / "deeper");
        fs::create_directories(outside_);
        WriteWholeFile(outside_ / "secret.txt", "outside the root");
        WriteWholeFile(root_ / "hello.txt", "hello, device");
        WriteWholeFile(root_ / "sub" / "inner.bin", std::string(3000, 'x'));
        files_ = std::make_unique<PosixDeviceFiles>(root_.string(), GetParam(), TemporaryNaming::Named);
        ASSERT_TRUE(files_->IsOpen());
    }

    bool FollowsLinks() const { return files_->Policy() == SymlinkPolicy::FollowInsideRoot; }

    void ExpectOutsideUntouched() {
        EXPECT_EQ(Names(OutsideListing()), std::vector<std::string>{"secret.txt"});
        EXPECT_EQ(ReadWholeFile(outside_ / "secret.txt"), "outside the root");
    }

    std::vector<FileEntry> OutsideListing() {
        std::vector<FileEntry> entries;
        for (const auto& item : fs::directory_iterator(outside_)) {
            entries.push_back(FileEntry{0, 0, 0, 0, 0, 0, item.path().filename().string()});
        }
        return entries;
    }

    test::TemporaryDirectory scratch_;
    fs::path root_;
    fs::path outside_;
    std::unique_ptr<PosixDeviceFiles> files_;
};

TEST_P(DeviceFilesTest, ListsTheRootWithoutDotEntries) {
    std::vector<FileEntry> entries = files_->FindFiles("\\");
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"hello.txt", "sub"}));

    const FileEntry* hello = Find(entries, "hello.txt");
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->attributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(hello->sizeHigh, 0u);
    EXPECT_EQ(hello->sizeLow, 13u);
    const FileEntry* sub = Find(entries, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->attributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(sub->sizeLow, 0u);

    EXPECT_EQ(Names(files_->FindFiles("\\sub\\")), (std::vector<std::string>{"deeper", "inner.bin"}));
    EXPECT_EQ(Names(files_->FindFiles("\\sub\\in")), std::vector<std::string>{"inner.bin"});
    EXPECT_TRUE(files_->FindFiles("\\sub\\deeper\\").empty());
    EXPECT_TRUE(files_->FindFiles("\\missing\\").empty());
    EXPECT_TRUE(files_->FindFiles("\\hello.txt\\").empty());
}

TEST_P(DeviceFilesTest, EntryCarriesTimesSizeAndReadOnlyBit) {
    fs::path big = root_ / "big.img";
    {
        int descriptor = ::open(big.c_str(), O_WRONLY | O_CREAT, 0444);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::ftruncate(descriptor, (5LL << 30) + 7), 0);  // sparse, 5 GiB + 7
        ::close(descriptor);
    }
    const timespec times[2] = {{1000000000, 100}, {946684800, 0}};  // access, write
    ASSERT_EQ(::utimensat(AT_FDCWD, big.c_str(), times, 0), 0);

    std::vector<FileEntry> listing = files_->FindFiles("\\");
    const FileEntry* entry = Find(listing, "big.img");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->attributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(entry->sizeHigh, 1u);
    EXPECT_EQ(entry->sizeLow, 7u + (1u << 30));
    EXPECT_EQ(entry->lastAccessTime, ToFileTime(1000000000, 100));
    EXPECT_EQ(entry->lastWriteTime, 125911584000000000ULL);
    // Created just now (birth time, or the status change time where there is none).
    EXPECT_GT(entry->creationTime, ToFileTime(1600000000, 0));
}

TEST_P(DeviceFilesTest, ReadsExistingRegularFilesOnly) {
    std::unique_ptr<DeviceFile> file = files_->OpenForReading("\\sub\\inner.bin");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Size(), 3000u);
    EXPECT_EQ(ReadAll(*file), std::string(3000, 'x'));

    ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
    // None of these open; the FIFO in particular must not block the caller.
    for (const char* path : {"\\missing.txt", "\\sub", "\\", "\\pipe", "\\sub\\..\\hello.txt",
                             "\\..\\outside\\secret.txt"}) {
        EXPECT_EQ(files_->OpenForReading(path), nullptr) << path;
    }
}

// Names in `directory` other than those listed: what a replacement left behind.
std::vector<std::string> NamesBesides(const fs::path& directory, std::vector<std::string> known) {
    std::vector<std::string> others;
    for (const auto& item : fs::directory_iterator(directory)) {
        std::string name = item.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
}

mode_t PermissionBits(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

TEST_P(DeviceFilesTest, ReplacementTakesTheNameOnlyWhenCommitted) {
    ::chmod((root_ / "hello.txt").c_str(), 0640);
    std::unique_ptr<ReplacementFile> file = files_->CreateReplacement("\\hello.txt");
    ASSERT_NE(file, nullptr);
    const std::uint8_t data[] = {'n', 'e', 'w', 0, 0xff};
    EXPECT_TRUE(file->Write(data, sizeof data));
    EXPECT_TRUE(file->Write(data, 2));
    // While it is written the old file stays whole, and the new one is its owner's alone.
    EXPECT_EQ(ReadWholeFile(root_ / "hello.txt"), "hello, device");
    std::vector<std::string> pending = NamesBesides(root_, {"hello.txt", "sub"});
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_NE(pending[0].find('['), std::string::npos);  // a name no viewer's path can hold
    EXPECT_EQ(PermissionBits(root_ / pending[0]), 0600u);

    EXPECT_TRUE(file->Commit());
    EXPECT_EQ(ReadWholeFile(root_ / "hello.txt"), std::string("new\0\xffne", 7));
    EXPECT_EQ(PermissionBits(root_ / "hello.txt"), 0640u);  // the replaced file's permissions
    EXPECT_FALSE(file->Commit());
    file.reset();
    EXPECT_TRUE(NamesBesides(root_, {"hello.txt", "sub"}).empty());

    std::unique_ptr<ReplacementFile> fresh = files_->CreateReplacement("sub\\fresh.bin");
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fs::exists(root_ / "sub" / "fresh.bin"));
    EXPECT_TRUE(fresh->Commit());
    EXPECT_EQ(ReadWholeFile(root_ / "sub" / "fresh.bin"), "");
    EXPECT_EQ(PermissionBits(root_ / "sub" / "fresh.bin"), DefaultFileMode());
}

TEST_P(DeviceFilesTest, UncommittedReplacementLeavesNothingBehind) {
    std::unique_ptr<ReplacementFile> file = files_->CreateReplacement("\\hello.txt");
    ASSERT_NE(file, nullptr);
    const std::uint8_t data[] = {'x', 'y'};
    EXPECT_TRUE(file->Write(data, sizeof data));
    file.reset();
    EXPECT_EQ(ReadWholeFile(root_ / "hello.txt"), "hello, device");
    EXPECT_TRUE(NamesBesides(root_, {"hello.txt", "sub"}).empty());
    // Two replacements of one name at once keep apart, and the later commit wins.
    auto first = files_->CreateReplacement("\\hello.txt");
    auto second = files_->CreateReplacement("\\hello.txt");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->Write(data, 1));
    EXPECT_TRUE(second->Write(data + 1, 1));
    EXPECT_TRUE(first->Commit());
    EXPECT_TRUE(second->Commit());
    EXPECT_EQ(ReadWholeFile(root_ / "hello.txt"), "y");
}

TEST_P(DeviceFilesTest, ReplacementIsRefusedWhereNoRegularFileMayBe) {
    ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
    for (const char* path : {"\\nodir\\x.txt", "\\sub", "\\", "\\pipe", "\\..\\outside\\new.txt",
                             "\\sub\\..\\..\\outside\\secret.txt"}) {
        EXPECT_EQ(files_->CreateReplacement(path), nullptr) << path;
    }
    EXPECT_TRUE(NamesBesides(root_, {"hello.txt", "sub", "pipe"}).empty());
    ExpectOutsideUntouched();
}

TEST_P(DeviceFilesTest, CreatesDeletesAndRenames) {
    EXPECT_TRUE(files_->CreateDirectory("\\made"));
    EXPECT_TRUE(fs::is_directory(root_ / "made"));
    EXPECT_FALSE(files_->CreateDirectory("\\made"));
    EXPECT_FALSE(files_->CreateDirectory("\\no\\such"));
    EXPECT_FALSE(files_->CreateDirectory("\\"));

    EXPECT_TRUE(files_->DeleteFile("\\sub\\inner.bin"));
    EXPECT_FALSE(fs::exists(root_ / "sub" / "inner.bin"));
    EXPECT_FALSE(files_->DeleteFile("\\sub\\inner.bin"));
    EXPECT_FALSE(files_->DeleteFile("\\made"));  // files only
    EXPECT_TRUE(fs::exists(root_ / "made"));

    WriteWholeFile(root_ / "b.txt", "old b");
    EXPECT_TRUE(files_->MoveFileReplacing("\\hello.txt", "\\b.txt"));
    EXPECT_EQ(ReadWholeFile(root_ / "b.txt"), "hello, device");
    EXPECT_FALSE(fs::exists(root_ / "hello.txt"));
    EXPECT_FALSE(files_->MoveFileReplacing("\\a.txt", "\\b.txt"));
    EXPECT_EQ(ReadWholeFile(root_ / "b.txt"), "hello, device");
    EXPECT_TRUE(files_->MoveFileReplacing("\\b.txt", "\\made\\c.txt"));
    EXPECT_EQ(ReadWholeFile(root_ / "made" / "c.txt"), "hello, device");

    for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>>{
             {"\\made\\c.txt", "\\..\\outside\\c.txt"},
             {"\\..\\outside\\secret.txt", "\\stolen.txt"},
             {"\\made\\c.txt", ""}}) {
        EXPECT_FALSE(files_->MoveFileReplacing(from, to)) << from << " -> " << to;
    }
    EXPECT_FALSE(files_->DeleteFile("\\..\\outside\\secret.txt"));
    EXPECT_FALSE(files_->CreateDirectory("\\..\\outside\\made"));
    ExpectOutsideUntouched();
}

TEST_P(DeviceFilesTest, LinksLeadingOutOfTheRootAreNeverFollowed) {
    fs::create_directory_symlink("../outside", root_ / "escape");
    fs::create_directory_symlink(outside_, root_ / "absolute");
    fs::create_symlink("../outside/secret.txt", root_ / "secret-link");

    for (const char* path : {"\\escape\\secret.txt", "\\absolute\\secret.txt", "\\secret-link"}) {
        EXPECT_EQ(files_->OpenForReading(path), nullptr) << path;
    }
    for (const char* path : {"\\escape\\new.txt", "\\absolute\\new.txt", "\\secret-link"}) {
        EXPECT_EQ(files_->CreateReplacement(path), nullptr) << path;
    }
    EXPECT_TRUE(files_->FindFiles("\\escape\\").empty());
    EXPECT_TRUE(files_->FindFiles("\\absolute\\").empty());
    EXPECT_FALSE(files_->DeleteFile("\\escape\\secret.txt"));
    EXPECT_FALSE(files_->CreateDirectory("\\escape\\made"));
    EXPECT_FALSE(files_->MoveFileReplacing("\\hello.txt", "\\escape\\moved.txt"));
    EXPECT_FALSE(files_->MoveFileReplacing("\\escape\\secret.txt", "\\here.txt"));

    // The listing shows the link itself, never its target's size or kind.
    std::vector<FileEntry> root = files_->FindFiles("\\");
    const FileEntry* link = Find(root, "secret-link");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->attributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(link->sizeLow, std::string("../outside/secret.txt").size());
    ExpectOutsideUntouched();
    EXPECT_TRUE(fs::exists(root_ / "hello.txt"));
}

TEST_P(DeviceFilesTest, LinksInsideTheRootFollowOnlyWhereLinksAreFollowed) {
    fs::create_symlink("sub/inner.bin", root_ / "inner-link");
    fs::create_directory_symlink("sub", root_ / "sub-link");

    std::unique_ptr<DeviceFile> file = files_->OpenForReading("\\inner-link");
    std::vector<FileEntry> listing = files_->FindFiles("\\sub-link\\");
    std::vector<FileEntry> root = files_->FindFiles("\\");
    const FileEntry* link = Find(root, "sub-link");
    ASSERT_NE(link, nullptr);
    if (FollowsLinks()) {
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadAll(*file), std::string(3000, 'x'));
        EXPECT_EQ(Names(listing), (std::vector<std::string>{"deeper", "inner.bin"}));
        EXPECT_EQ(link->attributes, FILE_ATTRIBUTE_DIRECTORY);
    } else {
        EXPECT_EQ(file, nullptr);
        EXPECT_TRUE(listing.empty());
        EXPECT_EQ(link->attributes, FILE_ATTRIBUTE_ARCHIVE);
    }
    // A replacement takes the link's place and leaves the file it led to as it was.
    std::unique_ptr<ReplacementFile> replacement = files_->CreateReplacement("\\inner-link");
    if (FollowsLinks()) {
        ASSERT_NE(replacement, nullptr);
        EXPECT_TRUE(replacement->Commit());
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root_ / "inner-link")));
    } else {
        EXPECT_EQ(replacement, nullptr);
    }
    EXPECT_EQ(ReadWholeFile(root_ / "sub" / "inner.bin"), std::string(3000, 'x'));
}

INSTANTIATE_TEST_SUITE_P(Policies, DeviceFilesTest,
                         ::testing::Values(SymlinkPolicy::Automatic, SymlinkPolicy::NeverFollow),
                         [](const ::testing::TestParamInfo<SymlinkPolicy>& param) {
                             return param.param == SymlinkPolicy::NeverFollow ? "NeverFollow"
                                                                             : "Automatic";
                         });

TEST(DeviceFiles, MissingRootFailsEverything) {
    PosixDeviceFiles files("/nonexistent/tessmirel/root");
    EXPECT_FALSE(files.IsOpen());
    EXPECT_TRUE(files.FindFiles("\\").empty());
    EXPECT_EQ(files.OpenForReading("\\x"), nullptr);
    EXPECT_EQ(files.CreateReplacement("\\x"), nullptr);
    EXPECT_FALSE(files.CreateDirectory("\\x"));
}

}  // namespace
}  // namespace tessmirel::platform
