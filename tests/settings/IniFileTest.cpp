// The settings document: the reading rules byte by byte, lookups, and the writer's lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/IniFile.h"
#include "tests/settings/CaseName.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel {
namespace {

using test::ReadFile;
using test::TemporaryDirectory;
using test::WriteFile;

std::string WithZero(const std::string& before, const std::string& after) {
    return before + std::string(1, '\0') + after;
}

struct Lookup {
    std::string section;
    std::string key;
    std::optional<std::string> value;  // nullopt: not found
};

struct ReadCase {
    const char* name;
    std::string file;
    std::vector<Lookup> lookups;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class IniFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniFileRead, GivesTheLookups) {
    TemporaryDirectory directory;
    WriteFile(directory.File("t.ini"), GetParam().file);
    IniFile document;
    ASSERT_TRUE(document.Read(directory.File("t.ini")));
    for (const Lookup& lookup : GetParam().lookups) {
        std::string value = "untouched";
        bool found = document.GetValue(lookup.section, lookup.key, value);
        SCOPED_TRACE("section '" + lookup.section + "' key '" + lookup.key + "'");
        EXPECT_EQ(found, lookup.value.has_value());
        EXPECT_EQ(value, lookup.value.value_or("untouched"));
    }
}

const std::string kLong300(300, 'v');
const std::string kLong255(255, 'v');

INSTANTIATE_TEST_SUITE_P(
    Rules, IniFileRead,
    ::testing::Values(
        ReadCase{"EmptyFile", "", {{"S", "A", std::nullopt}}},
        ReadCase{"TwoEntries", "[S]\nA =1\nB =2\n", {{"S", "A", "1"}, {"S", "B", "2"}}},
        ReadCase{"ValueKeepsLeadingSpace", "[S]\nPort = 5900\n", {{"S", "Port", " 5900"}}},
        ReadCase{"SpacesLeaveTheKey",
                 "[S]\nHost Name =x\n",
                 {{"S", "HostName", "x"}, {"S", "Host Name", std::nullopt}}},
        ReadCase{"FirstEqualsEndsTheKey", "[S]\nA=1=2\n", {{"S", "A", "1=2"}}},
        ReadCase{"CarriageReturnsStayInValues",
                 "[S]\r\nA =1\r\n\r\nB =2\r\n",
                 {{"S", "A", "1\r"}, {"S", "B", "2\r"}}},
        ReadCase{
            "CaseSensitive", "[S]\nA =1\n", {{"s", "A", std::nullopt}, {"S", "a", std::nullopt}}},
        ReadCase{"LaterDuplicateKeyWins", "[S]\nA =1\nA =2\n", {{"S", "A", "2"}}},
        ReadCase{"OnlyTheLaterSectionIsSearched",
                 "[S]\nD =9\n[S]\nA =2\n",
                 {{"S", "D", std::nullopt}, {"S", "A", "2"}}},
        ReadCase{"LinesBeforeTheFirstHeaderDropped",
                 "A =1\n[S]\nB =2\n",
                 {{"S", "A", std::nullopt}, {"S", "B", "2"}}},
        ReadCase{"NumberSignIsNoComment", "[S]\n# x =1\n", {{"S", "#x", "1"}}},
        ReadCase{"SemicolonCommentsAfterSpaces",
                 "; top\n[S]\n   ; A =2\nA =3\n;B =4",
                 {{"S", "A", "3"}, {"S", "B", std::nullopt}, {"S", ";B", std::nullopt}}},
        ReadCase{"LineWithoutEqualsRunsOn",
                 "[S]\njunk\nA =1\n",
                 {{"S", "junk\nA", "1"}, {"S", "A", std::nullopt}}},
        ReadCase{"EntryOnTheHeaderLine", "[S] x =1\n", {{"S", "x", "1"}}},
        ReadCase{
            "HeaderKeepsItsSpaces", "[ S ]\nk =v\n", {{" S ", "k", "v"}, {"S", "k", std::nullopt}}},
        ReadCase{"HeaderWithoutBracketTakesFollowingLines",
                 "[S\nA =1\n]B =2\n",
                 {{"S\nA =1\n", "B", "2"}, {"S", "A", std::nullopt}}},
        ReadCase{"KeyAtEndOfFileHasEmptyValue", "[S]\nA =1\nB", {{"S", "A", "1"}, {"S", "B", ""}}},
        ReadCase{"LastValueRunsToEndOfFile", "[S]\nA =1", {{"S", "A", "1"}}},
        ReadCase{"EqualsAsLeadByteGivesEmptyKey", "[S]\n=5\n", {{"S", "", "5"}}},
        ReadCase{"TabIsNotSkipped",
                 "[S]\n\tA =1\n  B =2\n",
                 {{"S", "\tA", "1"}, {"S", "A", std::nullopt}, {"S", "B", "2"}}},
        ReadCase{"ZeroWhereALineBeginsEndsReading",
                 WithZero("[S]\nA =1\n", "B =2\n"),
                 {{"S", "A", "1"}, {"S", "B", std::nullopt}}},
        ReadCase{"ZeroCutsAValue",
                 WithZero("[S]\nA =1", "xyz\nB =2\n"),
                 {{"S", "A", "1"}, {"S", "B", "2"}}},
        ReadCase{"ZeroCutsAKey", WithZero("[S]\nA", "B =1\n"), {{"S", "A", "1"}}},
        ReadCase{"ZeroCutsAName", WithZero("[S", "T]\nA =1\n"), {{"S", "A", "1"}}},
        ReadCase{"LongValueCut",
                 "[S]\nK =" + kLong300 + "\nNext =n\n",
                 {{"S", "K", kLong255}, {"S", "Next", "n"}}},
        ReadCase{"LongKeyCut",
                 "[S]\n" + std::string(300, 'k') + " =1\nNext =n\n",
                 {{"S", std::string(255, 'k'), "1"}, {"S", "Next", "n"}}},
        ReadCase{"LongKeyCountsOnlyKeptBytes",
                 "[S]\n" + std::string(300, ' ') + "K =1\n",
                 {{"S", "K", "1"}}},
        ReadCase{"LongNameCut",
                 "[" + std::string(300, 'n') + "]\nA =1\n",
                 {{std::string(255, 'n'), "A", "1"}}},
        ReadCase{"HighBytesPassThrough",
                 "[\x80\xff]\nk\xe9 =v\xc3\xa9\xfe\n",
                 {{"\x80\xff", "k\xe9", "v\xc3\xa9\xfe"}}}),
    test::CaseName());

TEST(IniFile, MissingFileFailsAndLeavesTheDocumentUnchanged) {
    TemporaryDirectory directory;
    IniFile document;
    document.SetValue("S", "A", "1");
    EXPECT_FALSE(document.Read(directory.File("absent.ini")));
    std::string value;
    EXPECT_TRUE(document.GetValue("S", "A", value));
    EXPECT_EQ(value, "1");
    EXPECT_EQ(document.FirstSection()->next, nullptr);
}

TEST(IniFile, LinesBeforeTheFirstHeaderJoinTheSectionHeldBefore) {
    TemporaryDirectory directory;
    WriteFile(directory.File("t.ini"), "A =1\n[S]\nB =2\n");
    IniFile document;
    document.AddSection("P");
    ASSERT_TRUE(document.Read(directory.File("t.ini")));
    std::string value;
    EXPECT_TRUE(document.GetValue("P", "A", value));
    EXPECT_EQ(value, "1");
}

struct WriteCase {
    const char* name;
    std::vector<Lookup> sets;  // applied in order with SetValue
    std::string file;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class IniFileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniFileWrite, ListsNewestFirst) {
    TemporaryDirectory directory;
    IniFile document;
    for (const Lookup& set : GetParam().sets) document.SetValue(set.section, set.key, *set.value);
    ASSERT_TRUE(document.Write(directory.File("out.ini")));
    EXPECT_EQ(ReadFile(directory.File("out.ini")), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Writer, IniFileWrite,
    ::testing::Values(
        WriteCase{"Empty", {}, ""},
        WriteCase{"TwoKeys", {{"S", "A", "1"}, {"S", "B", "2"}}, "[S]\nB =2\nA =1\n"},
        WriteCase{"SameKeyTwice", {{"S", "A", "1"}, {"S", "A", "2"}}, "[S]\nA =2\nA =1\n"},
        WriteCase{"TwoSections",
                  {{"S", "A", "1"}, {"T", "B", "2"}, {"S", "C", "3"}},
                  "[T]\nB =2\n[S]\nC =3\nA =1\n"},
        WriteCase{"SetValueHasNoLengthLimit",
                  {{"S", "A", std::string(400, 'x')}},
                  "[S]\nA =" + std::string(400, 'x') + "\n"},
        WriteCase{
            "HighBytesPassThrough", {{"\xa0", "\x80", "\xff\xfe"}}, "[\xa0]\n\x80 =\xff\xfe\n"}),
    test::CaseName());

TEST(IniFile, ReadThenWriteReversesEntriesAndSections) {
    TemporaryDirectory directory;
    WriteFile(directory.File("in.ini"), "[S]\nA =1\nB =2\n[T]\nC =3\n");
    IniFile document;
    ASSERT_TRUE(document.Read(directory.File("in.ini")));
    ASSERT_TRUE(document.Write(directory.File("out.ini")));
    EXPECT_EQ(ReadFile(directory.File("out.ini")), "[T]\nC =3\n[S]\nB =2\nA =1\n");
}

TEST(IniFile, EveryByteFrom0x80To0xFFSurvivesAReadAndAWrite) {
    std::string high;
    for (int byte = 0x80; byte <= 0xFF; ++byte) high.push_back(static_cast<char>(byte));
    TemporaryDirectory directory;
    std::string file = "[" + high.substr(0, 64) + "]\n" + high.substr(64) + " =" + high + "\n";
    WriteFile(directory.File("in.ini"), file);
    IniFile document;
    ASSERT_TRUE(document.Read(directory.File("in.ini")));
    std::string value;
    ASSERT_TRUE(document.GetValue(high.substr(0, 64), high.substr(64), value));
    EXPECT_EQ(value, high);
    ASSERT_TRUE(document.Write(directory.File("out.ini")));
    EXPECT_EQ(ReadFile(directory.File("out.ini")), file);
}

TEST(IniFile, AddSectionOfAnExistingNameChangesNothing) {
    IniFile document;
    EXPECT_TRUE(document.AddSection("S"));
    document.SetValue("S", "A", "1");
    const IniSection* before = document.FirstSection();
    EXPECT_FALSE(document.AddSection("S"));
    EXPECT_EQ(document.FirstSection(), before);
    EXPECT_EQ(before->next, nullptr);
    ASSERT_NE(before->firstEntry, nullptr);
    EXPECT_EQ(before->firstEntry->next, nullptr);
}

TEST(IniFile, LookupOfAMissingKeyLeavesTheValue) {
    IniFile document;
    document.SetValue("S", "A", "1");
    std::string value = "preset";
    EXPECT_FALSE(document.GetValue("S", "B", value));
    EXPECT_FALSE(document.GetValue("T", "A", value));
    EXPECT_EQ(value, "preset");
}

TEST(IniFile, WriteReportsFilesThatCannotBeWritten) {
    TemporaryDirectory directory;
    IniFile document;
    document.SetValue("S", "A", "1");
    EXPECT_FALSE(document.Write(directory.File("missing/out.ini")));
    // Opens fine, but every byte hits a full disk when it is flushed.
    EXPECT_FALSE(document.Write("/dev/full"));
}

TEST(IniFile, WriteNewRefusesAnExistingFile) {
    TemporaryDirectory directory;
    WriteFile(directory.File("old.ini"), "keep");
    IniFile document;
    document.SetValue("S", "A", "1");
    EXPECT_FALSE(document.WriteNew(directory.File("old.ini")));
    EXPECT_EQ(ReadFile(directory.File("old.ini")), "keep");
    EXPECT_TRUE(document.WriteNew(directory.File("new.ini")));
    EXPECT_EQ(ReadFile(directory.File("new.ini")), "[S]\nA =1\n");
}

TEST(IniFile, AHugeFileOfTinyEntriesReadsAndFrees) {
    // Hundreds of thousands of entries in one list: freeing them must not nest one call per
    // entry.
    TemporaryDirectory directory;
    std::string file = "[S]\n";
    for (int i = 0; i < 300000; ++i) file += "a=\n";
    file += "last =1\n";
    WriteFile(directory.File("big.ini"), file);
    auto document = std::make_unique<IniFile>();
    ASSERT_TRUE(document->Read(directory.File("big.ini")));
    std::string value;
    EXPECT_TRUE(document->GetValue("S", "last", value));
    EXPECT_EQ(value, "1");
    document.reset();
}

TEST(IniFile, AHugeFileOfSectionsReadsAndFrees) {
    TemporaryDirectory directory;
    std::string file;
    for (int i = 0; i < 300000; ++i) file += "[]";
    WriteFile(directory.File("big.ini"), file);
    auto document = std::make_unique<IniFile>();
    ASSERT_TRUE(document->Read(directory.File("big.ini")));
    IniSection* section = nullptr;
    EXPECT_TRUE(document->FindSection("", section));
    document.reset();
}

}  // namespace
}  // namespace tessmirel
