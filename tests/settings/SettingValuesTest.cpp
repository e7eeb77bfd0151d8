// The conversions between the settings file's texts and the record's numbers.
#include <gtest/gtest.h>

#include <limits>

#include "settings/SettingValues.h"

namespace tessmirel {
namespace {

TEST(ParseNumber, TakesASignAndTheLeadingDigits) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        const char* text;
        std::int32_t number;
    } cases[] = {
        {"7x", 7},
        {"x7", 0},
        {"-1", -1},
        {"+5", 5},
        {" 42 ", 42},
        {"\t12\r", 12},
        {"", 0},
        {"-", 0},
        {"- 5", 0},
        {"1 2", 1},
        {"0010", 10},
        {"2147483647", kMax},
        {"-2147483648", kMin},
        {"99999999999999999999", kMax},
        {"-99999999999", kMin},
        {"\xb5"
         "5",
         0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.number) << "'" << c.text << "'";
}

TEST(FormatNumber, WritesDecimalDigitsWithAMinusSign) {
    EXPECT_EQ(FormatNumber(0), "0");
    EXPECT_EQ(FormatNumber(5900), "5900");
    EXPECT_EQ(FormatNumber(-17), "-17");
    EXPECT_EQ(FormatNumber(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

TEST(TrimWhiteSpace, RemovesWhiteSpaceAtBothEndsOnly) {
    EXPECT_EQ(TrimWhiteSpace(" \t a b \r\n\v\f"), "a b");
    EXPECT_EQ(TrimWhiteSpace("   "), "");
    EXPECT_EQ(TrimWhiteSpace("\xa0x\xa0"), "\xa0x\xa0");
}

TEST(EqualsIgnoringCase, FoldsAsciiLettersOnly) {
    EXPECT_TRUE(EqualsIgnoringCase("pWD", "Pwd"));
    EXPECT_TRUE(EqualsIgnoringCase("HEXTILE", "Hextile"));
    EXPECT_FALSE(EqualsIgnoringCase("Pwd ", "Pwd"));
    EXPECT_FALSE(EqualsIgnoringCase("Password", "Pwd"));
    EXPECT_FALSE(EqualsIgnoringCase("\xc9", "\xe9"));
    EXPECT_FALSE(EqualsIgnoringCase("[", "{"));
}

}  // namespace
}  // namespace tessmirel
