#include "platform/linux/files/ViewerPath.h"

#include <gtest/gtest.h>

#include "platform/linux/files/EntryAttributes.h"
#include "platform/linux/files/NamePattern.h"

namespace tessmirel::platform {
namespace {

using Components = std::vector<std::string>;

TEST(ViewerPath, SplitsDevicePathsIntoComponents) {
    struct Case {
        std::string path;
        std::optional<Components> expected;
    };
    const Case cases[] = {
        {"\\", Components{}},
        {"", Components{}},
        {"\\A\\B", Components{"A", "B"}},
        {"\\A\\B\\", Components{"A", "B"}},
        {"A\\B", Components{"A", "B"}},
        {"\\A/B", Components{"A", "B"}},
        {"\\\\A\\\\\\B", Components{"A", "B"}},
        {"\\A\\.\\B", Components{"A", "B"}},
        {"\\...", Components{"..."}},
        {"\\a..b\\..c", Components{"a..b", "..c"}},
        {"\\C:\\x", Components{"C:", "x"}},
        {"\\\x80\xff\\n\xe9", Components{"\x80\xff", "n\xe9"}},
        {"\\..", std::nullopt},
        {"..", std::nullopt},
        {"\\A\\..\\B", std::nullopt},
        {"\\A\\..", std::nullopt},
        {"\\A/../../etc/passwd", std::nullopt},
        {"..\\..\\x", std::nullopt},
        // An upload's own name, which only that upload may touch.
        {"\\.[upload 0123456789abcdef]", std::nullopt},
        {"\\d\\.[upload 0123456789abcdef]", std::nullopt},
        {"\\.[upload]x", Components{".[upload]x"}},
        {"\\[upload 1]", Components{"[upload 1]"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitViewerPath(c.path), c.expected) << "path " << c.path;
    }
}

TEST(ViewerPath, ListingRequestsSplitDirectoryFromNamePattern) {
    std::optional<ListingRequest> root = SplitListingRequest("\\");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->directory, Components{});
    EXPECT_EQ(root->namePattern, "*");

    std::optional<ListingRequest> nested = SplitListingRequest("\\A\\B\\");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->directory, (Components{"A", "B"}));
    EXPECT_EQ(nested->namePattern, "*");

    // A directory text without its closing backslash lists the names that begin with its tail.
    std::optional<ListingRequest> prefix = SplitListingRequest("\\A\\Bpre");
    ASSERT_TRUE(prefix);
    EXPECT_EQ(prefix->directory, Components{"A"});
    EXPECT_EQ(prefix->namePattern, "Bpre*");

    EXPECT_FALSE(SplitListingRequest("\\..\\"));
    EXPECT_FALSE(SplitListingRequest("\\A\\..\\B\\"));
}

TEST(ViewerPath, RelativePathJoinsWithSlashes) {
    EXPECT_EQ(RelativePath({}), ".");
    EXPECT_EQ(RelativePath({"A"}), "A");
    EXPECT_EQ(RelativePath({"A", "B", "c.txt"}), "A/B/c.txt");
}

TEST(NamePattern, MatchesWildcardsByteForByte) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*", "anything", true},
        {"*", "", true},
        {"a*", "abc", true},
        {"a*", "bac", false},
        {"A*", "abc", false},  // exact bytes: case counts
        {"*.txt*", "notes.txt", true},
        {"*.txt*", "notes.txt.bak", true},
        {"*.txt*", "notes.doc", false},
        {"a?c*", "abc", true},
        {"a?c*", "ac", false},
        {"*b*b*", "abab", true},
        {"*b*b*", "ab", false},
        {"[x]*", "[x]y", true},  // brackets are plain bytes
        {"[x]*", "x", false},
        {"\xe9*", "\xe9t\xe9", true},
        {"abc", "abcd", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesNamePattern(c.pattern, c.name), c.matches)
            << c.pattern << " vs " << c.name;
    }
}

TEST(EntryAttributes, UnixTimesBecomeFileTimes) {
    EXPECT_EQ(ToFileTime(0, 0), kFileTimeUnixEpoch);
    EXPECT_EQ(ToFileTime(1, 500), kFileTimeUnixEpoch + 10000000 + 5);
    // 2000-01-01T00:00:00Z, a value any FILETIME tool confirms.
    EXPECT_EQ(ToFileTime(946684800, 0), 125911584000000000ULL);
    EXPECT_EQ(ToFileTime(-11644473600LL, 0), 0u);
    EXPECT_EQ(ToFileTime(-11644473601LL, 0), 0u);
    EXPECT_EQ(ToFileTime(INT64_MAX, 0), UINT64_MAX);
}

}  // namespace
}  // namespace tessmirel::platform
