#include "rfb/FileTransferMessage.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

#include "rfb/ExtendedConnection.h"
#include "rfb/FileTransferCompression.h"
#include "rfb/FileTransferLogLines.h"

namespace tessmirel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(FileTransferMessage, HeaderParameterIsLittleEndianSizeAndLengthBigEndian) {
    const std::uint8_t fields[11] = {8, 0x34, 0x12, 0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0x01, 0x02};
    EXPECT_EQ(ParseFileTransferHeader(fields),
              (FileTransferHeader{8, 0x1234, 0xAABBCCDD, 0x0102}));

    EXPECT_EQ(EncodeFileTransferMessage(11, 0x0708, 0xFFFFFFFF, kResultPayload),
              (Bytes{7, 11, 0x08, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 4, 'x', '*', 'x', 0}));
    EXPECT_EQ(EncodeFileTransferMessage(2, 21, 0, {}), (Bytes{7, 2, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The trailer follows the payload and is counted in no field.
    const std::uint8_t trailer[4] = {0x10, 0x27, 0, 0};
    EXPECT_EQ(EncodeFileTransferMessage(4, 0, 10000, AsBytes("\\a"), trailer),
              (Bytes{7, 4, 0, 0, 0, 0, 0x27, 0x10, 0, 0, 0, 2, '\\', 'a', 0x10, 0x27, 0, 0}));
}

TEST(FileTransferMessage, PayloadTextsAndPaths) {
    struct Case {
        Bytes payload;
        std::string text, path, offer;
    };
    const Case cases[] = {
        {B("\\x.txt,anything"), "\\x.txt,anything", "\\x.txt,anything", "\\x.txt"},
        {B("[\\y.txt],t"), "[\\y.txt],t", "\\y.txt,t", "\\y.txt"},
        {B("[\\A\\]f[1].txt"), "[\\A\\]f[1].txt", "\\A\\f1.txt", "\\A\\f1.txt"},
        {Bytes{'\\', 'a', 0, 'b', ','}, "\\a", "\\a", "\\a"},
        {Bytes{}, "", "", ""},
        {Bytes{'\\', 0xE9, 0x80, 0xFF}, "\\\xE9\x80\xFF", "\\\xE9\x80\xFF", "\\\xE9\x80\xFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PayloadText(c.payload), c.text);
        EXPECT_EQ(PayloadPath(c.payload), c.path);
        EXPECT_EQ(OfferPath(c.payload), c.offer);
    }
}

// Behind the head of the directory the viewer was shown, a name keeps its brackets; without
// that head, every bracket goes as before.
TEST(FileTransferMessage, TheCurrentDirectorysHeadIsTakenOffAndTheNameKeptAsItIs) {
    struct Case {
        std::string directory, text, path;
    };
    const Case cases[] = {
        {"\\A\\", "[\\A\\]f[1].txt", "\\A\\f[1].txt"},
        {"\\a[1]\\", "[\\a[1]\\]f.txt", "\\a[1]\\f.txt"},
        {"\\A\\", "[\\B\\]f[1].txt", "\\B\\f1.txt"},  // another directory's head
        {"\\A\\", "\\B\\g[2]", "\\B\\g2"},              // no head at all
        {"\\", "[\\][x]", "\\[x]"},
        {"", "[\\][x]", "\\x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory + " " + c.text);
        EXPECT_EQ(PathFromText(c.text, c.directory), c.path);
        EXPECT_EQ(PayloadPath(B(c.text), c.directory), c.path);
        EXPECT_EQ(OfferPath(B(c.text + ",12/22/2026 09:00"), c.directory), c.path);
    }
    using Paths = std::pair<std::string, std::string>;
    EXPECT_EQ(RenamePaths(B("[\\d\\]a[1]*[\\d\\]b[2]*ignored"), "\\d\\"), (Paths{"\\d\\a[1]", "\\d\\b[2]"}));
    // Descending from a directory with a "]" in its name.
    EXPECT_EQ(ChangedDirectory("\\x]\\", "[\\x]\\]sub\\"), "\\x]\\sub\\");
    EXPECT_EQ(ChangedDirectory("\\", "[\\]sub\\"), "\\sub\\");
}

// A viewer that was given the drive list names everything by its full path under that drive;
// the full path is the device path below it, brackets and all, whatever the current directory.
TEST(FileTransferMessage, FullPathsUnderTheDriveAreDevicePathsWithTheirBrackets) {
    struct Case {
        std::string directory, text, path;
    };
    const Case cases[] = {
        {"\\", "C:\\big3m.bin", "\\big3m.bin"},
        {"\\", "C:\\sub\\up2m.bin", "\\sub\\up2m.bin"},
        {"\\sub\\", "C:\\newdir", "\\newdir"},             // not below the current directory
        {"\\", "C:\\a[1].txt", "\\a[1].txt"},
        {"\\d[2]\\", "C:\\d[2]\\in].txt", "\\d[2]\\in].txt"},
        {"\\", "c:\\lower.txt", "\\lower.txt"},
        {"", "C:\\x[1]", "\\x[1]"},
        {"\\", "C:\\", "\\"},
        // Not the drive and a backslash: the other rules, as before.
        {"\\", "C:a[1].txt", "C:a1.txt"},
        {"\\", "D:\\a[1].txt", "D:\\a1.txt"},
        {"\\", "[\\]a[1].txt", "\\a[1].txt"},
        {"\\", "\\a[1].txt", "\\a1.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory + " " + c.text);
        EXPECT_EQ(PathFromText(c.text, c.directory), c.path);
        EXPECT_EQ(PayloadPath(B(c.text + std::string(1, '\0') + "tail"), c.directory), c.path);
        EXPECT_EQ(OfferPath(B(c.text + ",12/22/2026 09:00"), c.directory), c.path);
    }
    using Paths = std::pair<std::string, std::string>;
    EXPECT_EQ(RenamePaths(B("C:\\a[1].txt*C:\\sub\\b[2].txt"), "\\"),
              (Paths{"\\a[1].txt", "\\sub\\b[2].txt"}));
    EXPECT_EQ(RenamePaths(B("C:\\a[1].txt*[\\]b[2].txt*"), "\\"), (Paths{"\\a[1].txt", "\\b[2].txt"}));
}

// A folder named by its full path is the folder listed; the head form and every other text keep
// their rules (NavigationRules).
TEST(ChangeDirectory, AFolderNamedByItsFullPathIsListed) {
    struct Case {
        const char* current;
        const char* text;
        const char* next;
    };
    const Case cases[] = {
        {"\\", "C:\\sub\\", "\\sub\\"},
        {"\\", "C:\\sub\\deeper\\", "\\sub\\deeper\\"},
        {"\\sub\\deeper\\", "C:\\sub\\", "\\sub\\"},      // the parent, as going up gives it
        {"\\sub\\", "C:\\other\\", "\\other\\"},
        {"\\", "C:\\sub", "\\sub\\"},                   // a folder's name, so a separator follows
        {"\\", "C:\\d[2]\\", "\\d[2]\\"},
        {"\\", "C:\\x]y\\", "\\x]y\\"},                // a "]" in a full path is the name's
        {"\\A\\", "c:\\B/", "\\B/"},
        {"\\A\\B\\", "C:\\", "\\"},
        {"\\", "[\\]sub\\", "\\sub\\"},
        {"\\sub\\", "C:", "\\"},                          // no backslash: up one level
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtendedConnection::ChangeDirectory(c.current, c.text), c.next)
            << c.current << " + " << c.text;
    }
    const std::string longest = "C:\\" + std::string(ft::kMaxDirectoryLength - 2, 'f');
    EXPECT_EQ(ChangedDirectory("\\", longest).size(), ft::kMaxDirectoryLength);
    EXPECT_EQ(ChangedDirectory("\\A\\", longest + "g"), "\\A\\");
}

TEST(FileTransferMessage, RenameSplitsAtStars) {
    using Paths = std::pair<std::string, std::string>;
    EXPECT_EQ(RenamePaths(B("\\a.txt*\\b.txt")), (Paths{"\\a.txt", "\\b.txt"}));
    EXPECT_EQ(RenamePaths(B("[\\d\\]a*[\\d\\]b*ignored")), (Paths{"\\d\\a", "\\d\\b"}));
    EXPECT_EQ(RenamePaths(B("\\only")), (Paths{"\\only", ""}));
    EXPECT_EQ(RenamePaths(Bytes{'\\', 'a', '*', '\\', 'b', 0, '*'}), (Paths{"\\a", "\\b"}));
}

TEST(FileTransferMessage, EntryRecordLayout) {
    platform::FileEntry entry;
    entry.attributes = platform::FILE_ATTRIBUTE_ARCHIVE | platform::FILE_ATTRIBUTE_READONLY;
    entry.creationTime = 0x0102030405060708ULL;
    entry.lastAccessTime = 0x1112131415161718ULL;
    entry.lastWriteTime = 0x2122232425262728ULL;
    entry.sizeHigh = 0x31323334;
    entry.sizeLow = 0x41424344;
    entry.name = "n\xE9.txt";
    auto record = EncodeEntryRecord(entry);
    Bytes head(record.begin(), record.begin() + 44);
    EXPECT_EQ(head, (Bytes{0x21, 0, 0, 0,
                           8, 7, 6, 5, 4, 3, 2, 1,
                           0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11,
                           0x28, 0x27, 0x26, 0x25, 0x24, 0x23, 0x22, 0x21,
                           0x34, 0x33, 0x32, 0x31,
                           0x44, 0x43, 0x42, 0x41,
                           0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[44])), "n\xE9.txt");
    for (std::size_t i = 44 + entry.name.size(); i < record.size(); ++i) EXPECT_EQ(record[i], 0) << i;

    // A name that does not fit keeps its first 259 bytes and the terminator.
    entry.name = std::string(300, 'a');
    record = EncodeEntryRecord(entry);
    EXPECT_EQ(record[44 + 258], 'a');
    EXPECT_EQ(record[44 + 259], 0);
}

TEST(ChangeDirectory, NavigationRules) {
    struct Case {
        const char* current;
        const char* text;
        const char* next;
    };
    const Case cases[] = {
        {"\\", "C:\\", "\\"},
        {"\\A\\B\\", "C:\\", "\\"},
        {"\\A\\", "[\\A\\]B\\", "\\A\\B\\"},
        {"\\", "[\\]A\\", "\\A\\"},
        {"\\A\\", "[\\A\\]", "\\A\\"},        // "]" at the very end: unchanged
        {"\\A\\", "x]B\\", "\\A\\B\\"},        // only the first "]" counts
        {"\\A\\", "]B]C\\", "\\A\\B]C\\"},
        {"\\A\\B\\", "..", "\\A\\"},           // no "]": up one level
        {"\\A\\", "", "\\"},
        {"\\", "", "\\"},                      // the root stays the root
        {"\\", "C:", "\\"},
        {"\\A\\Bname", "up", "\\A\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtendedConnection::ChangeDirectory(c.current, c.text), c.next)
            << c.current << " + " << c.text;
    }
}

TEST(ChangeDirectory, NeverGrowsBeyond259Characters) {
    std::string current = "\\" + std::string(250, 'd') + "\\";  // 252 characters
    EXPECT_EQ(ExtendedConnection::ChangeDirectory(current, "]1234567"), current + "1234567");
    EXPECT_EQ(ExtendedConnection::ChangeDirectory(current, "]12345678"), current);
    EXPECT_EQ(ExtendedConnection::ChangeDirectory(current, "]" + std::string(5000, 'x')), current);
}

// One compressor reused over many blocks gives, block by block, exactly what compress() gives.
TEST(BlockCompressor, MatchesCompressBlockForBlock) {
    std::mt19937 generator(9);
    Bytes random(4096);
    for (auto& byte : random) byte = static_cast<std::uint8_t>(generator());
    const std::vector<Bytes> blocks = {Bytes(4096, 'a'), random, Bytes{}, B("short text"),
                                       Bytes(1808, 0), random};
    BlockCompressor compressor;
    Bytes output(ft::kCompressionBufferSize);
    for (const Bytes& block : blocks) {
        Bytes expected(ft::kCompressionBufferSize);
        uLongf expectedLength = expected.size();
        ASSERT_EQ(compress(expected.data(), &expectedLength, block.data(), block.size()), Z_OK);
        expected.resize(expectedLength);
        std::optional<std::size_t> length = compressor.Compress(block, output);
        ASSERT_TRUE(length);
        EXPECT_EQ(Bytes(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(*length)), expected);
    }
    // Output that does not fit fails, and the next block is unaffected.
    Bytes tiny(8);
    EXPECT_FALSE(compressor.Compress(random, tiny));
    EXPECT_TRUE(compressor.Compress(Bytes(4096, 'b'), output));
}

// Paths in log lines come from the network: none can end a line or run on without bound.
TEST(FileTransferLogLines, PathsCannotForgeOrFloodTheLog) {
    EXPECT_EQ(DeleteLogLine("\\a\n#VNCv3_6 forged\r\x7F", true),
              "#VNCv3_6 delete of \\a\\x0A#VNCv3_6 forged\\x0D\\x7F: done\n");
    EXPECT_EQ(ListingLogLine("\\d[1]\\\xE9\\", 1), "#VNCv3_6 listing of \\d[1]\\\xE9\\: 1 entry\n");
    const std::string line = NewFolderLogLine("\\" + std::string(5000, 'n'), false);
    EXPECT_EQ(line, "#VNCv3_6 new folder \\" + std::string(kLoggedPathLength - 1, 'n') + "...: refused\n");
    EXPECT_EQ(DownloadLogLine("\\f", 0u), "#VNCv3_6 download of \\f: 0 bytes\n");
}

}  // namespace
}  // namespace tessmirel
