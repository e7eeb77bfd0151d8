// The file transfer of the 3.4 dialect, byte for byte, against an in-process server while screen
// updates flow on the same socket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "platform/linux/files/PosixDeviceFiles.h"
#include "tests/filetransfer/FileTransferServer.h"
#include "tests/filetransfer/FileTransferViewer.h"
#include "tests/support/RfbTestClient.h"

namespace tessmirel::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFailed = 0xFFFFFFFF;
const Bytes kResult = {'x', '*', 'x', 0};

Bytes RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

// Compressible but not trivial: short runs of a few values.
Bytes TextLikeBytes(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>("tessmirel "[(i / 3) % 10]);
    return bytes;
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    WriteFile(path.string(), std::string(bytes.begin(), bytes.end()));
}

Bytes ReadBytes(const fs::path& path) { return ToBytes(ReadFile(path.string())); }

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The name field of an entry record.
std::string RecordName(const Bytes& record) {
    return std::string(reinterpret_cast<const char*>(record.data() + 44));
}

std::uint32_t Little32(const Bytes& bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} | (std::uint32_t{bytes[offset + 1]} << 8) |
           (std::uint32_t{bytes[offset + 2]} << 16) | (std::uint32_t{bytes[offset + 3]} << 24);
}

MATCHER_P4(IsMessage, contentType, parameter, size, payload, "") {
    return arg && arg->contentType == contentType && arg->parameter == parameter &&
           arg->size == size && arg->payload == Bytes(payload);
}

class FileTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(server_.Root() / "sub" / "deeper");
        WriteFile((server_.Root() / "hello.txt").string(), "hello, device");
        WriteFile((server_.Root() / "sub" / "inner.txt").string(), "inner");
        ASSERT_TRUE(server_.Start());
        server_.Animate();
        ASSERT_TRUE(viewer_.Connect(server_.Port()));
        ASSERT_TRUE(viewer_.WaitForUpdates(1)) << "no screen update arrived";
    }

    void TearDown() override {
        EXPECT_EQ(viewer_.StreamProblem(), "");
        if (!logTaken_) {
            EXPECT_FALSE(viewer_.ServerClosed());
        }
        viewer_.Close();
    }

    // Stops the server (the viewer then sees its connection close) and returns the log.
    std::string TakeLog() {
        EXPECT_FALSE(viewer_.ServerClosed());
        logTaken_ = true;
        return server_.TakeLog();
    }

    // Sends a directory request and collects the head, the entries' records and the end.
    struct Listing {
        std::string head;
        std::vector<Bytes> records;
    };
    Listing List(const std::string& text) {
        Listing listing;
        EXPECT_TRUE(viewer_.Send(1, 1, 0, text));
        auto head = viewer_.Next();
        EXPECT_TRUE(head && head->contentType == 2 && head->parameter == 1 && head->size == 0);
        if (!head) return listing;
        listing.head = Text(head->payload);
        for (;;) {
            auto message = viewer_.Next();
            if (!message || message->contentType != 2) {
                ADD_FAILURE() << "listing ended without its end message";
                break;
            }
            if (message->parameter == 21) {
                EXPECT_EQ(message->size, 0u);
                EXPECT_TRUE(message->payload.empty());
                break;
            }
            EXPECT_EQ(message->parameter, 2);
            EXPECT_EQ(message->payload.size(), 320u);
            listing.records.push_back(message->payload);
        }
        return listing;
    }

    static std::set<std::string> Names(const Listing& listing) {
        std::set<std::string> names;
        for (const Bytes& record : listing.records) names.insert(RecordName(record));
        return names;
    }

    // Sends a download request and collects the blocks until the end message.
    struct Download {
        std::optional<ServerMessage> header;
        std::vector<ServerMessage> blocks;
        Bytes content;
        int updatesDuring = 0;
    };
    Download Fetch(const std::string& path, std::uint32_t allowCompression) {
        Download download;
        EXPECT_TRUE(viewer_.Send(3, 0, allowCompression, path));
        download.header = viewer_.Next();
        if (!download.header || download.header->size == kFailed) return download;
        for (;;) {
            auto message = viewer_.Next();
            if (!message || (message->contentType != 5 && message->contentType != 6)) {
                ADD_FAILURE() << "download ended without its end message";
                break;
            }
            if (message->contentType == 6) {
                EXPECT_EQ(message->parameter, 0);
                EXPECT_EQ(message->size, 0u);
                EXPECT_TRUE(message->payload.empty());
                download.updatesDuring = message->updatesBefore - download.header->updatesBefore;
                break;
            }
            Bytes block = message->payload;
            if (message->size == 1) {
                auto inflated = Inflate(message->payload, 4096);
                EXPECT_TRUE(inflated) << "a compressed block does not inflate";
                if (inflated) {
                    EXPECT_LT(message->payload.size(), inflated->size()) << "a block grew";
                    block = *inflated;
                }
            } else {
                EXPECT_EQ(message->size, 0u);
            }
            download.content.insert(download.content.end(), block.begin(), block.end());
            message->payload = block;
            download.blocks.push_back(std::move(*message));
        }
        return download;
    }

    // Offers `path` and, when accepted, uploads `blocks` (each raw or compressed), then ends.
    void Upload(const std::string& offer, const std::vector<std::pair<Bytes, bool>>& blocks) {
        ASSERT_TRUE(viewer_.Send(8, 0, 0, offer));
        ASSERT_TRUE(viewer_.SendU32(0x0BADF00D));
        auto answer = viewer_.Next();
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->contentType, 9);
        ASSERT_EQ(answer->size, 0x0BADF00Du);
        for (const auto& [data, compressed] : blocks) {
            ASSERT_TRUE(viewer_.Send(5, 0, compressed ? 1 : 0, compressed ? Compress(data) : data));
        }
        ASSERT_TRUE(viewer_.Send(6, 0, 0));
        ASSERT_TRUE(viewer_.SyncWithQuery());
    }

    FileTransferServer server_;
    FileTransferViewer viewer_;
    bool logTaken_ = false;
};

TEST_F(FileTransferTest, RootListingHeadEntriesAndEnd) {
    Listing root = List("C:\\");
    EXPECT_EQ(root.head, "[\\]");
    EXPECT_EQ(Names(root), (std::set<std::string>{"hello.txt", "sub"}));
    for (const Bytes& record : root.records) {
        bool directory = RecordName(record) == "sub";
        EXPECT_EQ(Little32(record, 0), directory ? 0x10u : 0x20u);
        EXPECT_EQ(Little32(record, 32), directory ? 0u : 13u);
        EXPECT_EQ(Little32(record, 28), 0u);
        EXPECT_NE(Little32(record, 24), 0u) << "write time missing";
    }
}

TEST_F(FileTransferTest, DescendsGoesUpAndKeepsTheDirectoryOverADriveList) {
    EXPECT_EQ(List("C:\\").head, "[\\]");
    Listing sub = List("[\\]sub\\");
    EXPECT_EQ(sub.head, "[\\sub\\]");
    EXPECT_EQ(Names(sub), (std::set<std::string>{"deeper", "inner.txt"}));
    EXPECT_EQ(List("[\\sub\\]deeper\\").head, "[\\sub\\deeper\\]");

    ASSERT_TRUE(viewer_.Send(1, 2, 0));
    EXPECT_THAT(viewer_.Next(), IsMessage(2, 3, 0u, (Bytes{'C', ':', 'l', 0, 0})));
    EXPECT_EQ(List("[\\sub\\deeper\\]").head, "[\\sub\\deeper\\]");

    EXPECT_EQ(List("up").head, "[\\sub\\]");
    EXPECT_EQ(List("up").head, "[\\]");
    EXPECT_EQ(List("up").head, "[\\]");

    // Other parameters are ignored: the next answer is the query's.
    ASSERT_TRUE(viewer_.Send(1, 9, 0, "C:\\"));
    EXPECT_TRUE(viewer_.SyncWithQuery());
}

TEST_F(FileTransferTest, DownloadsInBlocksRawOrCompressed) {
    struct Case {
        const char* name;
        Bytes content;
        std::uint32_t allowCompression;
        std::vector<std::size_t> blockSizes;  // empty: not checked
        int compressedBlocks;                 // -1: some but not all are checked elsewhere
    };
    const Case cases[] = {
        {"empty.bin", {}, 1, {}, 0},
        {"random.bin", RandomBytes(10000, 1), 0, {4096, 4096, 1808}, 0},
        {"random-allowed.bin", RandomBytes(10000, 2), 1, {4096, 4096, 1808}, 0},
        {"repeated.bin", Bytes(10000, 'a'), 1, {4096, 4096, 1808}, 3},
        {"repeated-raw.bin", Bytes(10000, 'a'), 0, {4096, 4096, 1808}, 0},
        {"large-text.bin", TextLikeBytes(1 << 20), 1, {}, 256},
        {"large-random.bin", RandomBytes(1 << 20, 3), 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(server_.Root() / c.name, c.content);
        Download download = Fetch(std::string("[\\]") + c.name, c.allowCompression);
        ASSERT_TRUE(download.header);
        EXPECT_EQ(download.header->contentType, 4);
        EXPECT_EQ(download.header->parameter, 0);
        EXPECT_EQ(download.header->size, c.content.size());
        EXPECT_EQ(Text(download.header->payload), std::string("\\") + c.name);
        EXPECT_EQ(download.header->trailer, c.content.size());
        EXPECT_EQ(download.content, c.content);
        std::vector<std::size_t> sizes;
        int compressed = 0;
        for (const ServerMessage& block : download.blocks) {
            sizes.push_back(block.payload.size());
            compressed += block.size == 1 ? 1 : 0;
        }
        if (!c.blockSizes.empty()) {
            EXPECT_EQ(sizes, c.blockSizes);
        }
        EXPECT_EQ(compressed, c.compressedBlocks);
        EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](std::size_t s) { return s <= 4096; }));
    }
}

TEST_F(FileTransferTest, UpdatesInterleaveBetweenDownloadMessagesNeverInside) {
    WriteBytes(server_.Root() / "big.bin", RandomBytes(1 << 20, 4));
    // The stream check of TearDown proves no message was split; this waits (bounded) for a
    // download during which at least one update went out between its messages.
    int updatesDuring = 0;
    for (int attempt = 0; attempt < 50 && updatesDuring == 0; ++attempt) {
        Download download = Fetch("\\big.bin", 0);
        ASSERT_EQ(download.content.size(), 1u << 20);
        updatesDuring = download.updatesDuring;
    }
    EXPECT_GT(updatesDuring, 0);
}

TEST_F(FileTransferTest, DownloadOfAMissingFileIsRefusedAndNothingFollows) {
    for (const char* path : {"\\missing.txt", "\\sub", "\\", "\\..\\outside\\secret.txt"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(viewer_.Send(3, 0, 1, path));
        EXPECT_THAT(viewer_.Next(), IsMessage(4, 0, kFailed, kResult));
        EXPECT_TRUE(viewer_.SyncWithQuery());
    }
}

// The size field has 32 bits and all ones means "failed": a larger file cannot be announced, so
// it is refused rather than sent under a size it does not have.
TEST_F(FileTransferTest, AFileWhoseSizeTheHeaderCannotCarryIsRefused) {
    for (std::uint64_t size : {std::uint64_t{0xFFFFFFFF}, (std::uint64_t{1} << 32) + 5}) {
        SCOPED_TRACE(size);
        const fs::path huge = server_.Root() / "huge.bin";
        WriteFile(huge.string(), "");
        fs::resize_file(huge, size);  // sparse: no disk is used
        ASSERT_TRUE(viewer_.Send(3, 0, 0, "[\\]huge.bin"));
        EXPECT_THAT(viewer_.Next(), IsMessage(4, 0, kFailed, kResult));
        EXPECT_TRUE(viewer_.SyncWithQuery());
    }
    EXPECT_NE(TakeLog().find("#VNCv3_6 file size cannot be sent!\n"), std::string::npos);
}

TEST_F(FileTransferTest, UploadsArriveByteIdentical) {
    const Bytes random = RandomBytes(30000, 5);
    const Bytes text = TextLikeBytes(20000);
    struct Case {
        const char* offer;
        const char* file;
        std::vector<std::pair<Bytes, bool>> blocks;
    };
    const std::vector<Case> cases = {
        {"\\raw.bin,12345", "raw.bin",
         {{Bytes(random.begin(), random.begin() + 8192), false},
          {Bytes(random.begin() + 8192, random.end()), false}}},
        {"\\compressed.bin,x", "compressed.bin",
         {{Bytes(text.begin(), text.begin() + 8192), true},
          {Bytes(text.begin() + 8192, text.end()), true}}},
        {"[\\sub\\]mixed.bin,x", "sub/mixed.bin",
         {{Bytes(text.begin(), text.begin() + 100), true},
          {Bytes(random.begin(), random.begin() + 5000), false},
          {Bytes(20016, 'z'), true}}},
        {"[\\y.txt],t", "y.txt", {{ToBytes("why"), false}}},
        {"\\empty.bin", "empty.bin", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offer);
        Upload(c.offer, c.blocks);
        Bytes expected;
        for (const auto& block : c.blocks) expected.insert(expected.end(), block.first.begin(), block.first.end());
        EXPECT_EQ(ReadBytes(server_.Root() / c.file), expected);
    }
}

TEST_F(FileTransferTest, OfferAnswersWithItsWordAndReplacesTheFile) {
    WriteFile((server_.Root() / "x.txt").string(), "an earlier, longer file");
    ASSERT_TRUE(viewer_.Send(8, 0, 0, "\\x.txt,anything"));
    ASSERT_TRUE(viewer_.SendU32(0xCAFEBABE));
    EXPECT_THAT(viewer_.Next(), IsMessage(9, 0, 0xCAFEBABEu, ToBytes("\\x.txt")));
    ASSERT_TRUE(viewer_.Send(5, 0, 0, "new"));
    ASSERT_TRUE(viewer_.Send(5, 0, 7, " data"));  // any size but 1 is raw
    ASSERT_TRUE(viewer_.Send(6, 0, 0));
    ASSERT_TRUE(viewer_.SyncWithQuery());
    EXPECT_EQ(ReadFile((server_.Root() / "x.txt").string()), "new data");
    EXPECT_NE(TakeLog().find("#VNCv3_6 <- FileTransferOfferMsg\n"), std::string::npos);
}

TEST_F(FileTransferTest, RefusedOfferAndBlocksWithoutAFileAreDropped) {
    ASSERT_TRUE(viewer_.Send(8, 0, 0, "\\no\\such\\dir.txt,x"));
    ASSERT_TRUE(viewer_.SendU32(42));
    EXPECT_THAT(viewer_.Next(), IsMessage(9, 0, 0u, Bytes{}));
    ASSERT_TRUE(viewer_.Send(5, 0, 0, "dropped"));
    ASSERT_TRUE(viewer_.SyncWithQuery());
    std::string log = TakeLog();
    EXPECT_NE(log.find("#VNCv3_6 cannot create file!\n"), std::string::npos);
    EXPECT_NE(log.find("#VNCv3_6 decompress data failed!\n"), std::string::npos);
}

TEST_F(FileTransferTest, CompressedBlockOfExactlyTheLimitIsKept) {
    ASSERT_TRUE(viewer_.Send(8, 0, 0, "\\inflate.bin,x"));
    ASSERT_TRUE(viewer_.SendU32(1));
    ASSERT_TRUE(viewer_.Next());
    ASSERT_TRUE(viewer_.Send(5, 0, 1, Compress(Bytes(20016, 'a'))));
    ASSERT_TRUE(viewer_.Send(5, 0, 0, "c"));
    ASSERT_TRUE(viewer_.Send(6, 0, 0));
    ASSERT_TRUE(viewer_.SyncWithQuery());
    Bytes expected(20016, 'a');
    expected.push_back('c');
    EXPECT_EQ(ReadBytes(server_.Root() / "inflate.bin"), expected);
    EXPECT_EQ(TakeLog().find("#VNCv3_6 decompress data failed!\n"), std::string::npos);
}

TEST_F(FileTransferTest, EndOfFileReadsNoPayloadWhateverItsLength) {
    ASSERT_TRUE(viewer_.Send(8, 0, 0, "\\eof.txt,x"));
    ASSERT_TRUE(viewer_.SendU32(1));
    ASSERT_TRUE(viewer_.Next());
    ASSERT_TRUE(viewer_.Send(5, 0, 0, "kept"));
    // An end-of-file header that announces 5 payload bytes, and no payload.
    ASSERT_TRUE(viewer_.SendRaw(Bytes{7, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}));
    // Were the 5 bytes read, they would swallow this query and no answer would come.
    ASSERT_TRUE(viewer_.SyncWithQuery());
    ASSERT_TRUE(viewer_.Send(5, 0, 0, "after the end"));
    ASSERT_TRUE(viewer_.SyncWithQuery());
    EXPECT_EQ(ReadFile((server_.Root() / "eof.txt").string()), "kept");
    std::string log = TakeLog();
    EXPECT_NE(log.find("#VNCv3_6 <- EndOfFileMsg\n"), std::string::npos);
    EXPECT_NE(log.find("#VNCv3_6 decompress data failed!\n"), std::string::npos);
}

TEST_F(FileTransferTest, AbortDiscardsTheUploadAndLaterBlocksAreDropped) {
    WriteFile((server_.Root() / "abort.txt").string(), "the original");
    ASSERT_TRUE(viewer_.Send(8, 0, 0, "\\abort.txt,x"));
    ASSERT_TRUE(viewer_.SendU32(1));
    ASSERT_TRUE(viewer_.Next());
    ASSERT_TRUE(viewer_.Send(5, 0, 0, "before"));
    ASSERT_TRUE(viewer_.Send(7, 0, 0, "dropped payload"));
    ASSERT_TRUE(viewer_.Send(5, 0, 0, "after"));
    ASSERT_TRUE(viewer_.Send(6, 0, 0));
    ASSERT_TRUE(viewer_.SyncWithQuery());
    EXPECT_EQ(ReadFile((server_.Root() / "abort.txt").string()), "the original");
    for (const auto& item : fs::directory_iterator(server_.Root()))
        EXPECT_EQ(item.path().filename().string().find('['), std::string::npos) << item.path();
    std::string log = TakeLog();
    EXPECT_NE(log.find("#VNCv3_6 <- AbortFileTransferMsg\n"), std::string::npos);
    EXPECT_NE(log.find("#VNCv3_6 decompress data failed!\n"), std::string::npos);
}

TEST_F(FileTransferTest, QueryNeitherLogsNorTouchesTheUpload) {
    ASSERT_TRUE(viewer_.Send(8, 0, 0, "\\query.txt,x"));
    ASSERT_TRUE(viewer_.SendU32(1));
    ASSERT_TRUE(viewer_.Next());
    ASSERT_TRUE(viewer_.Send(5, 0, 0, "one "));
    ASSERT_TRUE(viewer_.Send(7, 2, 0, "ignored"));
    EXPECT_THAT(viewer_.Next(), IsMessage(14, 0, 1u, Bytes{}));
    ASSERT_TRUE(viewer_.Send(5, 0, 0, "two"));
    ASSERT_TRUE(viewer_.Send(6, 0, 0));
    ASSERT_TRUE(viewer_.SyncWithQuery());
    EXPECT_EQ(ReadFile((server_.Root() / "query.txt").string()), "one two");
    std::string log = TakeLog();
    EXPECT_EQ(log.find("AbortFileTransferMsg"), std::string::npos);
    EXPECT_EQ(log.find("decompress data failed"), std::string::npos);
}

// The descriptors of this process that are open on files below `directory`.
int OpenDescriptorsBelow(const fs::path& directory) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.parent_path() == directory) ++count;
    }
    return count;
}

std::set<std::string> NamesIn(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(directory)) names.insert(item.path().filename().string());
    return names;
}

// An offer while an upload is open: the unfinished one is discarded, neither leaked nor kept.
TEST_F(FileTransferTest, SecondOfferDiscardsTheUnfinishedFirst) {
    WriteFile((server_.Root() / "first.txt").string(), "first, as it was");
    ASSERT_TRUE(viewer_.Send(8, 0, 0, "\\first.txt,x"));
    ASSERT_TRUE(viewer_.SendU32(1));
    ASSERT_TRUE(viewer_.Next());
    ASSERT_TRUE(viewer_.Send(5, 0, 0, "first"));
    ASSERT_TRUE(viewer_.SyncWithQuery());
    const std::set<std::string> before = NamesIn(server_.Root());

    ASSERT_TRUE(viewer_.Send(8, 0, 0, "\\second.txt,x"));
    ASSERT_TRUE(viewer_.SendU32(2));
    EXPECT_THAT(viewer_.Next(), IsMessage(9, 0, 2u, ToBytes("\\second.txt")));
    ASSERT_TRUE(viewer_.Send(5, 0, 0, "second"));
    ASSERT_TRUE(viewer_.Send(6, 0, 0));
    ASSERT_TRUE(viewer_.SyncWithQuery());
    EXPECT_EQ(ReadFile((server_.Root() / "first.txt").string()), "first, as it was");
    EXPECT_EQ(ReadFile((server_.Root() / "second.txt").string()), "second");
    std::set<std::string> after = NamesIn(server_.Root());
    after.erase("second.txt");
    // The first upload's file was there while it ran, and is gone with it.
    EXPECT_EQ(before.size(), after.size() + 1);
    for (const std::string& name : after) EXPECT_EQ(name.find('['), std::string::npos) << name;
    EXPECT_EQ(OpenDescriptorsBelow(server_.Root()), 0);
}

// Brackets in names: behind the head of the listing the viewer was shown, a name is the file's
// own, so "a[1].txt" is not taken for "a1.txt".
TEST_F(FileTransferTest, NamesWithBracketsAreReachedAsTheyAre) {
    const fs::path root = server_.Root();
    fs::create_directories(root / "d[2]");
    WriteFile((root / "a[1].txt").string(), "bracketed");
    WriteFile((root / "a1.txt").string(), "plain");
    WriteFile((root / "d[2]" / "in.txt").string(), "inside");
    EXPECT_EQ(List("C:\\").head, "[\\]");
    ASSERT_TRUE(viewer_.Send(10, 4, 0, "[\\]a[1].txt"));
    EXPECT_THAT(viewer_.Next(), IsMessage(11, 7, 0u, Bytes{}));
    EXPECT_FALSE(fs::exists(root / "a[1].txt"));
    EXPECT_EQ(ReadFile((root / "a1.txt").string()), "plain");

    Upload("[\\]b[3].txt,12/22/2026 09:00", {{ToBytes("uploaded"), false}});
    EXPECT_EQ(ReadFile((root / "b[3].txt").string()), "uploaded");

    EXPECT_EQ(List("[\\]d[2]\\").head, "[\\d[2]\\]");
    Download download = Fetch("[\\d[2]\\]in.txt", 0);
    ASSERT_TRUE(download.header);
    EXPECT_EQ(download.header->size, 6u);
    EXPECT_EQ(Text(download.content), "inside");
}

// While an upload is under way its temporary file shows in listings, but no viewer can fetch,
// delete, replace or rename it: it is the upload's alone until it becomes the target.
TEST_F(FileTransferTest, AnUploadsTemporaryFileCannotBeNamed) {
    ASSERT_TRUE(viewer_.Send(8, 0, 0, "[\\]t.txt,12/22/2026 09:00"));
    ASSERT_TRUE(viewer_.SendU32(1));
    auto accepted = viewer_.Next();
    ASSERT_TRUE(accepted && accepted->contentType == 9);
    ASSERT_TRUE(viewer_.Send(5, 0, 0, ToBytes("first part ")));
    ASSERT_TRUE(viewer_.SyncWithQuery());

    FileTransferViewer other;
    ASSERT_TRUE(other.Connect(server_.Port(), false));
    ASSERT_TRUE(other.Send(1, 1, 0, "C:\\"));
    std::string temporary;
    for (auto message = other.Next(); message && message->parameter != 21; message = other.Next()) {
        if (message->parameter == 2 && RecordName(message->payload).starts_with(".[upload "))
            temporary = RecordName(message->payload);
    }
    ASSERT_FALSE(temporary.empty()) << "no temporary file in the listing";
    const std::string named = "[\\]" + temporary;
    ASSERT_TRUE(other.Send(3, 0, 0, named));
    EXPECT_THAT(other.Next(), IsMessage(4, 0, kFailed, kResult));
    ASSERT_TRUE(other.Send(10, 4, 0, named));
    EXPECT_THAT(other.Next(), IsMessage(11, 7, kFailed, Bytes{}));
    ASSERT_TRUE(other.Send(10, 5, 0, named + "*[\\]stolen.txt"));
    EXPECT_THAT(other.Next(), IsMessage(11, 8, kFailed, Bytes{}));
    ASSERT_TRUE(other.Send(8, 0, 0, named + ",12/22/2026 09:00"));
    ASSERT_TRUE(other.SendU32(2));
    EXPECT_THAT(other.Next(), IsMessage(9, 0, 0u, Bytes{}));
    other.Close();

    ASSERT_TRUE(viewer_.Send(5, 0, 0, ToBytes("and the rest")));
    ASSERT_TRUE(viewer_.Send(6, 0, 0));
    ASSERT_TRUE(viewer_.SyncWithQuery());
    EXPECT_EQ(ReadFile((server_.Root() / "t.txt").string()), "first part and the rest");
    EXPECT_FALSE(fs::exists(server_.Root() / "stolen.txt"));
}

TEST_F(FileTransferTest, CommandsAnswerWithTheirResults) {
    const fs::path root = server_.Root();
    WriteFile((root / "b.txt").string(), "b keeps this");
    struct Case {
        std::uint16_t parameter;
        std::string payload;
        std::uint16_t answerParameter;
        std::uint32_t answerSize;
        Bytes answerPayload;
    };
    const Case cases[] = {
        {1, "\\newdir", 4, 0, kResult},
        {1, "[\\]newdir", 4, kFailed, kResult},           // exists already
        {1, "\\no\\such\\dir", 4, kFailed, kResult},
        {4, "[\\]hello.txt", 7, 0, {}},
        {4, "\\hello.txt", 7, kFailed, {}},               // gone
        {4, "\\newdir", 7, kFailed, {}},                  // files only
        {5, "\\a.txt*\\b.txt", 8, kFailed, {}},           // no a.txt: b.txt untouched
        {5, "\\sub\\inner.txt*[\\newdir\\]moved.txt*", 8, 0, kResult},
        {5, "\\b.txt*\\newdir\\moved.txt", 8, 0, kResult},  // replaces
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        ASSERT_TRUE(viewer_.Send(10, c.parameter, 0, c.payload));
        EXPECT_THAT(viewer_.Next(), IsMessage(11, c.answerParameter, c.answerSize, c.answerPayload));
        if (c.parameter == 5 && c.answerSize == kFailed) {
            EXPECT_EQ(ReadFile((root / "b.txt").string()), "b keeps this");
        }
    }
    EXPECT_TRUE(fs::is_directory(root / "newdir"));
    EXPECT_FALSE(fs::exists(root / "hello.txt"));
    EXPECT_FALSE(fs::exists(root / "b.txt"));
    EXPECT_FALSE(fs::exists(root / "sub" / "inner.txt"));
    EXPECT_EQ(ReadFile((root / "newdir" / "moved.txt").string()), "b keeps this");

    // Other command parameters, and content types the server only sends, get no answer.
    ASSERT_TRUE(viewer_.Send(10, 2, 0, "\\x"));
    for (std::uint8_t type : {2, 4, 9, 11, 14, 200}) ASSERT_TRUE(viewer_.Send(type, 1, 1, "payload"));
    EXPECT_TRUE(viewer_.SyncWithQuery());
}

TEST_F(FileTransferTest, NamesTravelAsTheFileSystemsBytes) {
    const std::string name = "n\xE9\x80\xFF.bin";
    Upload("\\" + name + ",x", {{ToBytes("high bytes"), false}});
    EXPECT_EQ(ReadFile((server_.Root() / name).string()), "high bytes");
    EXPECT_EQ(Names(List("C:\\")).count(name), 1u);
    Download download = Fetch("\\" + name, 0);
    EXPECT_EQ(Text(download.content), "high bytes");
}

// A viewer that never sends SetPixelFormat gets updates only once the connection has sent it
// a file-transfer message.
// Device files whose reads fail after the first block, as a failing disk's do.
class FailingReads final : public platform::DeviceFiles {
public:
    explicit FailingReads(std::string root) : files_(std::move(root)) {}
    std::vector<platform::FileEntry> FindFiles(std::string_view directory) override {
        return files_.FindFiles(directory);
    }
    std::unique_ptr<platform::DeviceFile> OpenForReading(std::string_view path) override {
        auto file = files_.OpenForReading(path);
        if (!file) return nullptr;
        return std::make_unique<FailingFile>(std::move(file));
    }
    std::unique_ptr<platform::ReplacementFile> CreateReplacement(std::string_view path) override {
        return files_.CreateReplacement(path);
    }
    bool CreateDirectory(std::string_view path) override { return files_.CreateDirectory(path); }
    bool DeleteFile(std::string_view path) override { return files_.DeleteFile(path); }
    bool MoveFileReplacing(std::string_view from, std::string_view to) override {
        return files_.MoveFileReplacing(from, to);
    }

private:
    class FailingFile final : public platform::DeviceFile {
    public:
        explicit FailingFile(std::unique_ptr<platform::DeviceFile> file) : file_(std::move(file)) {}
        long Read(std::uint8_t* buffer, std::size_t length) override {
            return reads_++ == 0 ? file_->Read(buffer, length) : -1;
        }
        bool Write(const std::uint8_t* data, std::size_t length) override { return file_->Write(data, length); }
        std::optional<std::uint64_t> Size() override { return file_->Size(); }

    private:
        std::unique_ptr<platform::DeviceFile> file_;
        int reads_ = 0;
    };
    platform::PosixDeviceFiles files_;
};

// A read that fails halfway is no end of file: the viewer must not take the part for the whole.
TEST(FileTransferReadFailure, ADownloadWhoseReadFailsEndsTheConnectionWithoutItsEndMessage) {
    FileTransferServer server;
    WriteBytes(server.Root() / "big.bin", RandomBytes(3 * 4096, 11));
    server.Server().Platform().files = std::make_unique<FailingReads>(server.Root().string());
    ASSERT_TRUE(server.Start());
    FileTransferViewer viewer;
    ASSERT_TRUE(viewer.Connect(server.Port(), false));
    ASSERT_TRUE(viewer.Send(3, 0, 0, "\\big.bin"));
    auto header = viewer.Next();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->contentType, 4);
    EXPECT_EQ(header->size, 3u * 4096);
    auto block = viewer.Next();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->contentType, 5);
    EXPECT_EQ(block->payload.size(), 4096u);
    // Nothing more: no further block and no end message, and the connection is closed.
    EXPECT_FALSE(viewer.Next());
    EXPECT_TRUE(viewer.ServerClosed());
    EXPECT_NE(server.TakeLog().find("#VNCv3_6 read from file failed!\n"), std::string::npos);
}

TEST(ExtendedConnectionUpdates, FileTransferAnswerEnablesUpdates) {
    FileTransferServer server;
    ASSERT_TRUE(server.Start());
    server.Animate();
    FileTransferViewer viewer;
    ASSERT_TRUE(viewer.Connect(server.Port(), false));
    ASSERT_FALSE(viewer.WaitForUpdates(1, 200));
    ASSERT_TRUE(viewer.SyncWithQuery());
    EXPECT_TRUE(viewer.WaitForUpdates(3));
    EXPECT_EQ(viewer.StreamProblem(), "");
}

// On a still screen the first six updates go out, then none until the screen changes.
TEST(ExtendedConnectionUpdates, SixUpdatesOnAStillScreenThenOnlyChanges) {
    FileTransferServer server(2);
    ASSERT_TRUE(server.Start());
    FileTransferViewer viewer;
    ASSERT_TRUE(viewer.Connect(server.Port()));
    ASSERT_TRUE(viewer.WaitForUpdates(6));
    EXPECT_FALSE(viewer.WaitForUpdates(7, 200));
    server.Server().Device().FillRect(0, 0, 4, 4, 0xF800);
    EXPECT_TRUE(viewer.WaitForUpdates(7));
    EXPECT_FALSE(viewer.WaitForUpdates(8, 200));
    std::string log = server.TakeLog();
    std::size_t lines = 0;
    for (std::size_t at = log.find("#VNCv3_6 -> Sending FB Update!\n"); at != std::string::npos;
         at = log.find("#VNCv3_6 -> Sending FB Update!\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 7u);
}

// The whole update of a 240 x 320 screen in the announced format: the 16-byte header, then
// 153,600 bytes of Raw data in one block, then the next message.
TEST(ExtendedConnectionUpdates, FullScreenUpdateIsHeaderThenOneBlock) {
    VirtualServer server;
    ASSERT_TRUE(server.Start());
    RfbTestClient client;
    ASSERT_TRUE(client.Connect(server.Port()));
    ASSERT_TRUE(client.HandshakeNone("RFB 003.004\n"));
    ASSERT_TRUE(client.SendSetPixelFormat(16, 15, 0, 31, 31, 31, 11, 6, 0));
    EXPECT_EQ(client.Read(16), (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0xF0, 0x01, 0x40, 0, 0, 0, 0}));
    EXPECT_EQ(client.Read(153600).size(), 153600u);
    EXPECT_EQ(client.Read(4), (Bytes{0, 0, 0, 1}));  // the next update's first bytes
}

}  // namespace
}  // namespace tessmirel::test
