#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "platform/ClipboardText.h"
#include "rfb/ExtendedClipboard.h"

namespace tessmirel {
namespace {
using platform::Latin1ToUtf8;
using platform::Utf8ToLatin1;

std::vector<std::uint8_t> Word(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// A provide payload as a viewer builds it: the flags, then zlib's own compression of the text's
// size word and bytes.
std::vector<std::uint8_t> ViewerProvide(std::uint32_t flags, const std::string& textWithNul) {
    std::vector<std::uint8_t> plain = Word(static_cast<std::uint32_t>(textWithNul.size()));
    plain.insert(plain.end(), textWithNul.begin(), textWithNul.end());
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<std::uint8_t> compressed(size);
    EXPECT_EQ(compress(compressed.data(), &size, plain.data(), static_cast<uLong>(plain.size())), Z_OK);
    compressed.resize(size);
    std::vector<std::uint8_t> payload = Word(flags);
    payload.insert(payload.end(), compressed.begin(), compressed.end());
    return payload;
}

TEST(ClipboardText, Latin1AndUtf8TurnIntoEachOther) {
    struct Case {
        std::string latin1;
        std::string utf8;
    };
    for (const Case& c : {Case{"plain", "plain"}, Case{"caf\xe9 \xa3", "caf\xc3\xa9 \xc2\xa3"}, Case{"", ""},
                          Case{std::string("a\0b", 3), std::string("a\0b", 3)}}) {
        EXPECT_EQ(Latin1ToUtf8(c.latin1), c.utf8);
        EXPECT_EQ(Utf8ToLatin1(c.utf8), c.latin1);
    }
    // Beyond Latin-1: a question mark per character, and a stray byte taken as Latin-1.
    EXPECT_EQ(Utf8ToLatin1("\xe2\x82\xac 5 \xf0\x9f\x98\x80"), "? 5 ?");
    EXPECT_EQ(Utf8ToLatin1("bad \xe9 byte"), "bad \xe9 byte");
    EXPECT_EQ(Utf8ToLatin1("\xc0\xaf overlong"), "\xc0\xaf overlong");
}

TEST(ExtendedClipboard, AViewersProvideGivesItsTextWithLfLines) {
    auto message = DecodeExtendedClipboard(
        ViewerProvide(clipboard::kProvide | clipboard::kText, std::string("one\r\ntwo\r\n\xc3\xa9\0", 12)), 1 << 20);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->Action(), clipboard::kProvide);
    ASSERT_TRUE(message->text.has_value());
    EXPECT_EQ(*message->text, "one\ntwo\n\xc3\xa9");

    // The server's own provide decodes back to the same text.
    auto ours = EncodeClipboardProvide("line\nnext\r\nlast");
    ASSERT_TRUE(ours.has_value());
    auto back = DecodeExtendedClipboard(*ours, 1 << 20);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back->text, "line\nnext\nlast");
}

TEST(ExtendedClipboard, MessagesThatBreakTheRulesOrTheLimitAreDropped) {
    std::string big(2 << 20, 'x');
    big += '\0';
    // Two megabytes of one letter compress to a few kilobytes: the limit holds while inflating.
    std::vector<std::uint8_t> bomb = ViewerProvide(clipboard::kProvide | clipboard::kText, big);
    EXPECT_LT(bomb.size(), 16u << 10);
    EXPECT_FALSE(DecodeExtendedClipboard(bomb, 1 << 20).has_value());

    std::vector<std::uint8_t> broken = ViewerProvide(clipboard::kProvide | clipboard::kText, std::string("hi\0", 3));
    broken[6] ^= 0xFF;
    std::vector<std::uint8_t> twoActions = Word(clipboard::kNotify | clipboard::kRequest | clipboard::kText);
    std::vector<std::uint8_t> capsCutShort = Word(clipboard::kCaps | clipboard::kText);
    std::vector<std::uint8_t> lyingSize = Word(clipboard::kProvide | clipboard::kText);
    {
        std::vector<std::uint8_t> plain = Word(0xFFFFFFF0u);
        plain.push_back('x');
        uLongf size = compressBound(static_cast<uLong>(plain.size()));
        std::vector<std::uint8_t> compressed(size);
        compress(compressed.data(), &size, plain.data(), static_cast<uLong>(plain.size()));
        lyingSize.insert(lyingSize.end(), compressed.begin(), compressed.begin() + static_cast<long>(size));
    }
    for (const auto& payload : {broken, twoActions, capsCutShort, lyingSize, std::vector<std::uint8_t>{0, 0}}) {
        EXPECT_FALSE(DecodeExtendedClipboard(payload, 1 << 20).has_value());
    }
}

TEST(ExtendedClipboard, CapsAndActionsOnTheWire) {
    std::vector<std::uint8_t> caps = Word(clipboard::kCaps | clipboard::kText | 0x4);  // text and HTML
    for (std::uint32_t size : {1000u, 2000u}) {
        auto word = Word(size);
        caps.insert(caps.end(), word.begin(), word.end());
    }
    auto message = DecodeExtendedClipboard(caps, 1 << 20);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->sizes, (std::vector<std::uint32_t>{1000, 2000}));

    EXPECT_EQ(EncodeClipboardCaps(1 << 20), (std::vector<std::uint8_t>{0x1F, 0, 0, 1, 0, 0x10, 0, 0}));
    // Caps name the actions their sender takes beside their own bit, as every viewer sends them.
    auto named = DecodeExtendedClipboard(EncodeClipboardCaps(1 << 20), 1 << 20);
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->Action(), clipboard::kCaps);
    EXPECT_EQ(named->sizes, (std::vector<std::uint32_t>{1u << 20}));
    EXPECT_EQ(EncodeClipboardAction(clipboard::kNotify), (std::vector<std::uint8_t>{0x08, 0, 0, 1}));
    EXPECT_EQ(ServerCutTextMessage("ab"), (std::vector<std::uint8_t>{3, 0, 0, 0, 0, 0, 0, 2, 'a', 'b'}));
    std::vector<std::uint8_t> payload{1, 2, 3};
    EXPECT_EQ(ServerExtendedClipboardMessage(payload),
              (std::vector<std::uint8_t>{3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFD, 1, 2, 3}));
}

}  // namespace
}  // namespace tessmirel
