// What a viewer that names everything by its full path under the announced drive gets, in both
// dialects, over loopback against an in-process server: the paths it names, the log lines of its
// requests, and (for the LibVnc dialect) the answers byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/filetransfer/FileTransferServer.h"
#include "tests/filetransfer/FileTransferViewer.h"

namespace tessmirel::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFailed = 0xFFFFFFFF;

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The bytes of a server message: type 7, content type, parameter (little-endian), size and
// length (big-endian), payload, then whatever follows it.
Bytes Wire(std::uint8_t contentType, std::uint16_t parameter, std::uint32_t size,
           const Bytes& payload, const Bytes& trailer = {}) {
    Bytes wire = {7, contentType, static_cast<std::uint8_t>(parameter),
                  static_cast<std::uint8_t>(parameter >> 8)};
    for (std::uint32_t value : {size, static_cast<std::uint32_t>(payload.size())})
        for (int shift = 24; shift >= 0; shift -= 8)
            wire.push_back(static_cast<std::uint8_t>(value >> shift));
    wire.insert(wire.end(), payload.begin(), payload.end());
    wire.insert(wire.end(), trailer.begin(), trailer.end());
    return wire;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class FullPathTest : public ::testing::TestWithParam<FileTransferDialect> {
  protected:
    FullPathTest() : server_(5, GetParam()), viewer_(GetParam() == FileTransferDialect::LibVnc) {}

    void SetUp() override {
        const fs::path root = server_.Root();
        fs::create_directories(root / "sub" / "deeper");
        WriteFile((root / "hello.txt").string(), "hello, device");
        WriteFile((root / "a[1].txt").string(), "bracketed");
        WriteFile((root / "a1.txt").string(), "plain");
        WriteFile((root / "sub" / "inner.txt").string(), "inner");
        ASSERT_TRUE(server_.Start());
        server_.Animate();
        ASSERT_TRUE(viewer_.Connect(server_.Port()));
        ASSERT_TRUE(viewer_.WaitForUpdates(1));
    }

    void TearDown() override {
        EXPECT_EQ(viewer_.StreamProblem(), "");
        viewer_.Close();
    }

    bool LibVnc() const { return GetParam() == FileTransferDialect::LibVnc; }
    std::uint16_t EntryParameter() const { return LibVnc() ? 1 : 2; }
    std::uint16_t EndParameter() const { return LibVnc() ? 0 : 21; }

    struct Listing {
        std::string head;
        std::set<std::string> names;
    };
    Listing List(const std::string& text) {
        Listing listing;
        EXPECT_TRUE(viewer_.Send(1, 1, 0, text + std::string(1, '\0')));
        auto head = viewer_.Next();
        if (!head || head->contentType != 2 || head->parameter != 1) {
            ADD_FAILURE() << "no listing head";
            return listing;
        }
        listing.head = Text(head->payload);
        for (auto message = viewer_.Next(); message; message = viewer_.Next()) {
            EXPECT_EQ(message->contentType, 2);
            if (message->parameter == EndParameter() && message->payload.empty()) return listing;
            EXPECT_EQ(message->parameter, EntryParameter());
            EXPECT_EQ(message->payload.size(), 320u);
            listing.names.insert(
                std::string(reinterpret_cast<const char*>(message->payload.data() + 44)));
        }
        ADD_FAILURE() << "listing ended without its end message";
        return listing;
    }

    // The content of a download, nullopt when refused.
    std::optional<std::string> Fetch(const std::string& path) {
        EXPECT_TRUE(viewer_.Send(3, 0, 1, path + std::string(1, '\0')));
        auto header = viewer_.Next();
        if (!header || header->contentType != 4) return std::nullopt;
        if (header->size == kFailed) return std::nullopt;
        std::string content;
        for (auto message = viewer_.Next(); message && message->contentType == 5;
             message = viewer_.Next()) {
            if (message->size == 1) {
                auto inflated = Inflate(message->payload, 4096);
                EXPECT_TRUE(inflated);
                if (inflated) content += Text(*inflated);
            } else {
                content += Text(message->payload);
            }
        }
        return content;
    }

    // The size field of the offer's answer: the offer word, 7, when accepted.
    std::uint32_t Offer(const std::string& path) {
        EXPECT_TRUE(viewer_.Send(8, 0, 9, path + std::string(1, '\0')));
        EXPECT_TRUE(viewer_.SendU32(7));
        auto answer = viewer_.Next();
        EXPECT_TRUE(answer && answer->contentType == 9);
        return answer ? answer->size : 0;
    }

    // The size field of a command's answer.
    std::uint32_t Command(std::uint16_t parameter, const std::string& payload) {
        EXPECT_TRUE(viewer_.Send(10, parameter, 0, payload + std::string(1, '\0')));
        auto answer = viewer_.Next();
        EXPECT_TRUE(answer && answer->contentType == 11);
        return answer ? answer->size : 0;
    }

    FileTransferServer server_;
    FileTransferViewer viewer_;
};

// The requests ssvnc's client makes, in its order: everything by full path under "C:".
TEST_P(FullPathTest, EveryRequestReachesTheFileItNames) {
    const fs::path root = server_.Root();
    Listing top = List("C:\\");
    EXPECT_EQ(top.head, "[\\]");
    EXPECT_EQ(top.names, (std::set<std::string>{"hello.txt", "a[1].txt", "a1.txt", "sub"}));
    Listing sub = List("C:\\sub\\");
    EXPECT_EQ(sub.head, "[\\sub\\]");
    EXPECT_EQ(sub.names, (std::set<std::string>{"deeper", "inner.txt"}));
    EXPECT_EQ(List("C:\\sub\\deeper\\").head, "[\\sub\\deeper\\]");
    EXPECT_EQ(List("C:\\sub\\").head, "[\\sub\\]");  // back up, named by the parent's path
    // The head form still descends from where the viewer stands.
    EXPECT_EQ(List("[\\sub\\]deeper\\").head, "[\\sub\\deeper\\]");
    EXPECT_EQ(List("C:\\").head, "[\\]");

    EXPECT_EQ(Fetch("C:\\hello.txt"), "hello, device");
    EXPECT_EQ(Fetch("C:\\a[1].txt"), "bracketed");
    EXPECT_EQ(Fetch("C:\\sub\\inner.txt"), "inner");
    EXPECT_EQ(Fetch("C:\\..\\outside\\secret.txt"), std::nullopt);

    ASSERT_EQ(Offer("C:\\sub\\up[2].bin"), 7u);
    ASSERT_TRUE(viewer_.Send(5, 0, 1, Compress(ToBytes("uploaded"))));
    ASSERT_TRUE(viewer_.Send(6, 0, 0));
    ASSERT_TRUE(viewer_.SyncWithQuery());
    EXPECT_EQ(ReadFile((root / "sub" / "up[2].bin").string()), "uploaded");

    EXPECT_EQ(Command(1, "C:\\newdir"), 0u);
    EXPECT_TRUE(fs::is_directory(root / "newdir"));
    EXPECT_EQ(Command(4, "C:\\a[1].txt"), 0u);
    EXPECT_FALSE(fs::exists(root / "a[1].txt"));
    EXPECT_EQ(ReadFile((root / "a1.txt").string()), "plain");
    EXPECT_EQ(Command(5, "C:\\hello.txt*C:\\newdir\\moved[3].txt"), 0u);
    EXPECT_EQ(ReadFile((root / "newdir" / "moved[3].txt").string()), "hello, device");
    EXPECT_EQ(Command(4, "C:\\..\\outside\\secret.txt"), kFailed);
    EXPECT_TRUE(fs::exists(server_.Outside() / "secret.txt"));
}

// Every listing, download, new folder, delete and rename leaves one line; a refused upload's
// blocks leave one between them, not one each.
TEST_P(FullPathTest, EachRequestLogsOneLineAndARefusedUploadsBlocksOne) {
    List("C:\\sub\\");
    Fetch("C:\\hello.txt");
    Fetch("C:\\missing.txt");
    Command(1, "C:\\newdir");
    Command(1, "C:\\newdir");
    Command(4, "C:\\a1.txt");
    Command(5, "C:\\a[1].txt*C:\\b.txt");

    const std::uint32_t refused = Offer("C:\\no\\such\\folder\\big.bin");
    EXPECT_EQ(refused, LibVnc() ? kFailed : 0u);
    for (int i = 0; i < 128; ++i) ASSERT_TRUE(viewer_.Send(5, 0, 0, Bytes(8192, 'x')));
    ASSERT_TRUE(viewer_.Send(6, 0, 0));
    // A second refused upload has its own line.
    Offer("C:\\no\\such\\folder\\small.bin");
    ASSERT_TRUE(viewer_.Send(5, 0, 0, "one"));
    ASSERT_TRUE(viewer_.Send(5, 0, 0, "two"));
    ASSERT_TRUE(viewer_.SyncWithQuery());

    const std::string log = server_.TakeLog();
    EXPECT_EQ(Count(log, "#VNCv3_6 listing of \\sub\\: 2 entries\n"), 1u) << log;
    EXPECT_EQ(Count(log, "#VNCv3_6 download of \\hello.txt: 13 bytes\n"), 1u) << log;
    EXPECT_EQ(Count(log, "#VNCv3_6 download of \\missing.txt: refused\n"), 1u) << log;
    EXPECT_EQ(Count(log, "#VNCv3_6 new folder \\newdir: created\n"), 1u) << log;
    EXPECT_EQ(Count(log, "#VNCv3_6 new folder \\newdir: refused\n"), 1u) << log;
    EXPECT_EQ(Count(log, "#VNCv3_6 delete of \\a1.txt: done\n"), 1u) << log;
    EXPECT_EQ(Count(log, "#VNCv3_6 rename of \\a[1].txt to \\b.txt: done\n"), 1u) << log;
    EXPECT_EQ(Count(log, "#VNCv3_6 cannot create file!\n"), 2u) << log;
    EXPECT_EQ(Count(log, "#VNCv3_6 decompress data failed!\n"), 2u) << log;
    EXPECT_EQ(Count(log, "#VNCv3_6 <- FileTransferOfferMsg\n"), 2u) << log;
}

INSTANTIATE_TEST_SUITE_P(Dialects, FullPathTest,
                         ::testing::Values(FileTransferDialect::Classic,
                                           FileTransferDialect::LibVnc),
                         [](const auto& parameter) {
                             return parameter.param == FileTransferDialect::LibVnc ? "LibVnc"
                                                                                   : "Classic";
                         });

// The LibVnc dialect's answers, byte for byte, where they differ from the classic ones and where
// they do not.
TEST(LibVncDialect, AnswersByteForByte) {
    FileTransferServer server(5, FileTransferDialect::LibVnc);
    WriteFile((server.Root() / "ten.txt").string(), "0123456789");
    ASSERT_TRUE(server.Start());
    FileTransferViewer viewer(true);
    ASSERT_TRUE(viewer.Connect(server.Port()));
    const Bytes result = {'x', '*', 'x', 0};
    const Bytes zero4 = {0, 0, 0, 0};

    ASSERT_TRUE(viewer.Send(1, 2, 0));
    auto drives = viewer.Next();
    ASSERT_TRUE(drives);
    EXPECT_EQ(drives->wire, Wire(2, 3, 0, {'C', ':', 'l', 0, 0}));

    ASSERT_TRUE(viewer.Send(1, 1, 0, "C:\\"));
    auto head = viewer.Next();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->wire, Wire(2, 1, 0, ToBytes("[\\]")));
    auto entry = viewer.Next();
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->wire.size(), 12u + 320u);
    EXPECT_EQ(Bytes(entry->wire.begin(), entry->wire.begin() + 12),
              (Bytes{7, 2, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0x40}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry->wire.data() + 12 + 44)), "ten.txt");
    EXPECT_EQ(entry->wire[12 + 32], 10);  // the size's low half, least significant byte first
    auto end = viewer.Next();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->wire, Wire(2, 0, 0, {}));

    // A download: the header, then the high half of the size, big-endian.
    ASSERT_TRUE(viewer.Send(3, 0, 0, "C:\\ten.txt"));
    auto header = viewer.Next();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->wire, Wire(4, 0, 10, ToBytes("\\ten.txt"), zero4));
    auto block = viewer.Next();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->wire, Wire(5, 0, 0, ToBytes("0123456789")));
    auto eof = viewer.Next();
    ASSERT_TRUE(eof);
    EXPECT_EQ(eof->wire, Wire(6, 0, 0, {}));

    // A refused download: the same four bytes follow, and nothing else.
    ASSERT_TRUE(viewer.Send(3, 0, 1, "C:\\missing.txt"));
    auto refusal = viewer.Next();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->wire, Wire(4, 0, kFailed, result, zero4));
    EXPECT_TRUE(viewer.SyncWithQuery());

    // Offers: a refusal carries the failure size; an acceptance is the classic one.
    ASSERT_TRUE(viewer.Send(8, 0, 4, "C:\\no\\such\\x.txt"));
    ASSERT_TRUE(viewer.SendU32(0));
    auto refused = viewer.Next();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->wire, Wire(9, 0, kFailed, {}));
    ASSERT_TRUE(viewer.Send(8, 0, 4, "C:\\up.txt"));
    ASSERT_TRUE(viewer.SendU32(0x01020304));
    auto accepted = viewer.Next();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->wire, Wire(9, 0, 0x01020304, ToBytes("\\up.txt")));
    ASSERT_TRUE(viewer.Send(5, 0, 0, "data"));
    ASSERT_TRUE(viewer.Send(6, 0, 0));

    // Commands: the delete answer carries the payload of the others.
    struct Case {
        std::uint16_t parameter;
        const char* payload;
        Bytes answer;
    };
    const Case cases[] = {
        {1, "C:\\newdir", Wire(11, 4, 0, result)},
        {1, "C:\\newdir", Wire(11, 4, kFailed, result)},
        {4, "C:\\up.txt", Wire(11, 7, 0, result)},
        {4, "C:\\up.txt", Wire(11, 7, kFailed, result)},
        {5, "C:\\ten.txt*C:\\newdir\\ten.txt", Wire(11, 8, 0, result)},
        {5, "C:\\ten.txt*C:\\newdir\\ten.txt", Wire(11, 8, kFailed, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        ASSERT_TRUE(viewer.Send(10, c.parameter, 0, c.payload));
        auto answer = viewer.Next();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->wire, c.answer);
    }
    EXPECT_EQ(ReadFile((server.Root() / "newdir" / "ten.txt").string()), "0123456789");
    EXPECT_TRUE(viewer.SyncWithQuery());
    EXPECT_EQ(viewer.StreamProblem(), "");
    viewer.Close();
}

}  // namespace
}  // namespace tessmirel::test
