// Bad input on the file-transfer message: the server closes or ignores as it must, stays up for
// its other viewers, and touches nothing outside the files root.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "tests/filetransfer/FileTransferServer.h"
#include "tests/filetransfer/FileTransferViewer.h"

namespace tessmirel::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFailed = 0xFFFFFFFF;

// Every entry below the scratch directory except the files root's own content, with content.
std::map<std::string, std::string> Snapshot(const fs::path& scratch, const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(scratch); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == root) {
            it.disable_recursion_pending();
            continue;
        }
        entries[it->path().string()] = it->is_regular_file() ? ReadFile(it->path().string()) : "";
    }
    return entries;
}

class FileTransferRobustnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile((server_.Root() / "hello.txt").string(), "hello");
        fs::create_directory_symlink("../outside", server_.Root() / "escape");
        before_ = Snapshot(server_.Scratch(), server_.Root());
        ASSERT_TRUE(server_.Start());
        server_.Animate();
        ASSERT_TRUE(bystander_.Connect(server_.Port()));
        ASSERT_TRUE(bystander_.WaitForUpdates(1));
    }

    void TearDown() override {
        // The other viewer was served throughout and still is.
        int updates = bystander_.UpdatesReceived();
        EXPECT_TRUE(bystander_.SyncWithQuery());
        EXPECT_TRUE(bystander_.WaitForUpdates(updates + 1));
        ASSERT_TRUE(bystander_.Send(1, 1, 0, "C:\\"));
        auto head = bystander_.Next();
        EXPECT_TRUE(head && head->payload == ToBytes("[\\]"));
        EXPECT_EQ(bystander_.StreamProblem(), "");
        bystander_.Close();
        EXPECT_EQ(Snapshot(server_.Scratch(), server_.Root()), before_);
        EXPECT_EQ(ReadFile((server_.Outside() / "secret.txt").string()), FileTransferServer::kSecret);
    }

    FileTransferServer server_;
    FileTransferViewer bystander_;
    std::map<std::string, std::string> before_;
};

TEST_F(FileTransferRobustnessTest, HugeLengthsCloseThatConnectionOnly) {
    for (std::uint8_t type : {1, 3, 5, 7, 8, 10, 99}) {
        SCOPED_TRACE(static_cast<int>(type));
        FileTransferViewer viewer;
        ASSERT_TRUE(viewer.Connect(server_.Port()));
        const Bytes header = {7, type, 1, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xF0};
        ASSERT_TRUE(viewer.SendRaw(header));
        EXPECT_TRUE(viewer.WaitForServerClose());
        EXPECT_EQ(viewer.StreamProblem(), "");
    }
    // One byte above the bound is refused; the bound itself is read.
    FileTransferViewer atBound;
    ASSERT_TRUE(atBound.Connect(server_.Port()));
    ASSERT_TRUE(atBound.Send(99, 0, 0, Bytes(1 << 20, 0x55)));
    EXPECT_TRUE(atBound.SyncWithQuery());
    ASSERT_TRUE(atBound.SendRaw(Bytes{7, 99, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 1}));
    EXPECT_TRUE(atBound.WaitForServerClose());
    std::string log = server_.Server().TakeLog();
    EXPECT_NE(log.find("#VNCv3_6 file transfer payload of 1048577 bytes refused, closing connection\n"),
              std::string::npos);
}

TEST_F(FileTransferRobustnessTest, TruncatedMessagesEndOnlyTheirConnection) {
    const std::vector<Bytes> truncated = {
        {7},
        {7, 1, 1, 0, 0},
        {7, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, '\\', 'h'},
        {7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, '\\', 'o', ',', 'x'},          // offer, no word
        {7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, '\\', 'o', ',', 'x', 0, 0},    // half a word
        {7, 5, 0, 0, 0, 0, 0, 1, 0, 0, 0, 100, 0x78, 0x9C},
    };
    for (const Bytes& bytes : truncated) {
        FileTransferViewer viewer;
        ASSERT_TRUE(viewer.Connect(server_.Port()));
        ASSERT_TRUE(viewer.SendRaw(bytes));
        viewer.Close();
    }
    EXPECT_TRUE(server_.Server().WaitForConnections(1));
    EXPECT_FALSE(fs::exists(server_.Root() / "o"));
}

TEST_F(FileTransferRobustnessTest, PathsLeadingOutOfTheRootAreRefused) {
    FileTransferViewer viewer;
    ASSERT_TRUE(viewer.Connect(server_.Port()));
    const Bytes result = {'x', '*', 'x', 0};
    for (const char* path : {"\\..\\outside\\secret.txt", "[\\]..\\outside\\secret.txt",
                             "\\escape\\secret.txt", "..\\outside\\secret.txt",
                             "\\hello.txt\\..\\..\\outside\\secret.txt", "/../outside/secret.txt"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(viewer.Send(3, 0, 0, path));
        auto refusal = viewer.Next();
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->size, kFailed);

        ASSERT_TRUE(viewer.Send(8, 0, 0, std::string(path) + ",x"));
        ASSERT_TRUE(viewer.SendU32(7));
        auto offer = viewer.Next();
        ASSERT_TRUE(offer);
        EXPECT_EQ(offer->contentType, 9);
        EXPECT_EQ(offer->size, 0u);
        ASSERT_TRUE(viewer.Send(5, 0, 0, "must not land anywhere"));

        ASSERT_TRUE(viewer.Send(10, 4, 0, path));
        auto deletion = viewer.Next();
        ASSERT_TRUE(deletion);
        EXPECT_EQ(deletion->size, kFailed);

        ASSERT_TRUE(viewer.Send(10, 1, 0, std::string(path) + "-dir"));
        auto made = viewer.Next();
        ASSERT_TRUE(made);
        EXPECT_EQ(made->size, kFailed);
        EXPECT_EQ(made->payload, result);

        for (const std::string& rename : {std::string(path) + "*\\stolen.txt",
                                          std::string("\\hello.txt*") + path}) {
            ASSERT_TRUE(viewer.Send(10, 5, 0, rename));
            auto renamed = viewer.Next();
            ASSERT_TRUE(renamed);
            EXPECT_EQ(renamed->size, kFailed);
        }
    }
    // Listings that climb or escape show a head and no entries.
    for (const char* text : {"[\\]..\\", "[\\]escape\\", "[\\]..\\outside\\"}) {
        ASSERT_TRUE(viewer.Send(1, 1, 0, "C:\\"));
        while (auto message = viewer.Next()) {
            if (message->parameter == 21) break;
        }
        ASSERT_TRUE(viewer.Send(1, 1, 0, text));
        auto head = viewer.Next();
        ASSERT_TRUE(head);
        auto end = viewer.Next();
        ASSERT_TRUE(end);
        EXPECT_EQ(end->parameter, 21) << text;
    }
    EXPECT_TRUE(fs::exists(server_.Root() / "hello.txt"));
    EXPECT_FALSE(fs::exists(server_.Root() / "stolen.txt"));
    EXPECT_EQ(viewer.StreamProblem(), "");
}

// Random bytes after the type byte, and random well-framed messages of every content type with
// random parameters and payloads (paths with "..", bytes 0x80-0xFF).
TEST_F(FileTransferRobustnessTest, RandomInputNeverHurtsTheServer) {
    std::mt19937 generator(20260101);
    auto randomBytes = [&](std::size_t count) {
        Bytes bytes(count);
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
        return bytes;
    };
    const std::vector<std::string> fragments = {"\\", "..", "[", "]", ",", "*", "escape", "C:\\",
                                                "\x80", "\xFF", "\xE9", "a", "\\..\\outside\\"};
    auto randomText = [&] {
        std::string text;
        int pieces = static_cast<int>(generator() % 12);
        for (int i = 0; i < pieces; ++i) text += fragments[generator() % fragments.size()];
        return text;
    };
    for (int round = 0; round < 60; ++round) {
        FileTransferViewer viewer;
        ASSERT_TRUE(viewer.Connect(server_.Port()));
        if (round % 2 == 0) {
            Bytes bytes = {7};
            Bytes noise = randomBytes(generator() % 64);
            bytes.insert(bytes.end(), noise.begin(), noise.end());
            ASSERT_TRUE(viewer.SendRaw(bytes));
        } else {
            for (int i = 0; i < 20; ++i) {
                auto type = static_cast<std::uint8_t>(generator() % 16);
                auto parameter = static_cast<std::uint16_t>(generator() % 24);
                std::uint32_t size = generator() % 3;
                // An offer is followed by its word; the payload of an end of file is not read,
                // so it becomes more random input.
                viewer.Send(type, parameter, size, ToBytes(randomText()));
                if (type == 8) viewer.SendU32(generator());
            }
        }
        viewer.Close();
    }
    EXPECT_TRUE(server_.Server().WaitForConnections(1));
}

}  // namespace
}  // namespace tessmirel::test
