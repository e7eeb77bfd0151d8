// The bounds and malformed input of the byte decoders, which the protocol tests over a socket
// reach only in part: every type byte, lengths at their limits, short bodies and replies.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "rfb/ClientMessageDecoder.h"
#include "rfb/FileTransferDecoder.h"
#include "rfb/FileTransferMessage.h"
#include "rfb/HandshakeDecoder.h"

namespace tessmirel {
namespace {

TEST(ClientMessageDecoder, BodyLengthOfEveryTypeByte) {
    const std::array<std::optional<std::size_t>, 16> known = {
        19, 0, 3, 9, 7, 5, 7, std::nullopt, 3, 3, 5, 7, std::nullopt, 0, std::nullopt, 3};
    for (int type = 0; type < 256; ++type) {
        const auto byte = static_cast<std::uint8_t>(type);
        const std::optional<std::size_t> expected =
            type < 16 ? known[type] : std::optional<std::size_t>();
        EXPECT_EQ(ClientMessageBodyLength(byte), expected) << type;
        if (!expected) continue;
        std::vector<std::uint8_t> body(*expected + 1, 0xFF);
        EXPECT_FALSE(DecodeClientMessage(byte, body)) << "a longer body, type " << type;
        body.resize(*expected);
        EXPECT_TRUE(DecodeClientMessage(byte, body)) << type;
        if (*expected == 0) continue;
        body.pop_back();
        EXPECT_FALSE(DecodeClientMessage(byte, body)) << "a shorter body, type " << type;
    }
}

struct TailCase {
    const char* name;
    std::uint8_t type;
    std::vector<std::uint8_t> body;
    std::uint64_t tail;
};

TEST(ClientMessageDecoder, TailLengthsAtTheirLimits) {
    const TailCase cases[] = {
        {"no encodings", cts::kSetEncodings, {0, 0x00, 0x00}, 0},
        {"largest count", cts::kSetEncodings, {0, 0x7F, 0xFF}, 4 * 32767},
        {"count that reads negative", cts::kSetEncodings, {0, 0x80, 0x00}, 0},
        {"count -1", cts::kSetEncodings, {0, 0xFF, 0xFF}, 0},
        {"empty cut text", cts::kClientCutText, {1, 2, 3, 0, 0, 0, 0}, 0},
        {"4 GiB cut text", cts::kClientCutText, {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
        {"text chat", cts::kTextChat, {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFC}, 0xFFFFFFFC},
        {"text chat control code", cts::kTextChat, {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFD}, 0},
        {"text chat close", cts::kTextChat, {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"set scale", cts::kSetScale, {0xFF, 0xFF, 0xFF}, 0},
        {"pointer event", cts::kPointerEvent, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
    };
    for (const TailCase& c : cases) {
        const std::optional<ClientMessage> message = DecodeClientMessage(c.type, c.body);
        ASSERT_TRUE(message) << c.name;
        EXPECT_EQ(ClientMessageTailLength(*message), c.tail) << c.name;
    }
}

TEST(ClientMessageDecoder, SetPixelFormatTakesAnyValuesAndIgnoresPadding) {
    const std::vector<std::uint8_t> body = {9, 9, 9, 33, 0, 7, 200, 0xAB, 0xCD, 0, 0,
                                            0xFF, 0xFF, 40, 41, 42, 9, 9, 9};
    const std::optional<ClientMessage> message = DecodeClientMessage(cts::kSetPixelFormat, body);
    ASSERT_TRUE(message);
    const PixelFormat expected{33, 0, 7, 200, 0xABCD, 0, 0xFFFF, 40, 41, 42};
    EXPECT_EQ(std::get<SetPixelFormatMessage>(*message).format, expected);
}

TEST(ClientMessageDecoder, EncodingListIgnoresAPartialLastType) {
    const std::vector<std::uint8_t> list = {0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0x11, 0, 0, 0};
    EXPECT_TRUE(EncodingListNames(list, 5));
    EXPECT_TRUE(EncodingListNames(list, -239));
    EXPECT_FALSE(EncodingListNames(list, 0));
    EXPECT_FALSE(EncodingListNames({}, 0));
}

TEST(FileTransferDecoder, PayloadLengthIsBoundedBeforeItSizesAnything) {
    struct Case {
        std::uint8_t contentType;
        std::uint32_t length;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {ft::kEndOfFile, 0xFFFFFFFF, 0},
        {ft::kEndOfFile, 12, 0},
        {ft::kFilePacket, ft::kMaxPayloadLength, ft::kMaxPayloadLength},
        {ft::kFilePacket, ft::kMaxPayloadLength + 1, std::nullopt},
        {ft::kDirectoryRequest, 0xFFFFFFFF, std::nullopt},
        {99, 0, 0},
    };
    for (const Case& c : cases) {
        FileTransferHeader header;
        header.contentType = c.contentType;
        header.length = c.length;
        EXPECT_EQ(FileTransferPayloadLength(header), c.expected)
            << int(c.contentType) << " " << c.length;
    }
}

TEST(FileTransferDecoder, DirectoryNeverGrowsBeyondItsLimit) {
    const std::string full = "\\" + std::string(ft::kMaxDirectoryLength - 1, 'a');
    EXPECT_EQ(ChangedDirectory(full, "[x]b"), full);
    EXPECT_EQ(ChangedDirectory("\\", "]" + std::string(ft::kMaxDirectoryLength - 1, 'b')).size(),
              ft::kMaxDirectoryLength);
    EXPECT_EQ(ChangedDirectory("\\", "]" + std::string(ft::kMaxDirectoryLength, 'b')), "\\");
    EXPECT_EQ(ChangedDirectory("", "up"), "\\");
}

TEST(HandshakeDecoder, ShortRepliesKeepTheServersBytes) {
    struct Case {
        std::vector<std::uint8_t> reply;
        ProtocolDialect dialect;
    };
    auto bytes = [](const char* text, std::size_t n) {
        return std::vector<std::uint8_t>(text, text + n);
    };
    const Case cases[] = {
        {{}, ProtocolDialect::Other},
        {bytes("RFB 003.00", 10), ProtocolDialect::Other},
        {bytes("RFB 003.003", 11), ProtocolDialect::Rfb33},
        {bytes("RFB 003.004\nmore bytes", 22), ProtocolDialect::UltraVnc},
        {bytes("\0\0\0\0\0\0\0\0\0\0\0\0", 12), ProtocolDialect::Other},
    };
    for (const Case& c : cases) {
        const VersionAnswer answer = DecodeVersionAnswer(c.reply);
        EXPECT_EQ(answer.dialect, c.dialect) << c.reply.size();
        for (std::size_t i = c.reply.size(); i < kProtocolVersionLength; ++i)
            EXPECT_EQ(answer.text[i], kServerProtocolVersion[i]) << i;
    }
}

TEST(HandshakeDecoder, ACutResponseIsRefusedEvenWhenItsBytesMatch) {
    SharedCipher cipher;
    const std::array<std::uint8_t, 16> challenge{};
    std::array<std::uint8_t, 16> right{};
    const std::array<std::uint8_t, 8> key{};
    cipher.cipher.SetKey(key.data(), DesCipher::kEncrypt);
    cipher.cipher.ProcessBlock(challenge.data(), right.data());
    cipher.cipher.ProcessBlock(challenge.data() + 8, right.data() + 8);
    EXPECT_TRUE(SecurityResponseAccepted(right, challenge, "", cipher));
    EXPECT_FALSE(SecurityResponseAccepted(std::span(right).first(15), challenge, "", cipher));
    EXPECT_FALSE(SecurityResponseAccepted({}, challenge, "", cipher));
}

}  // namespace
}  // namespace tessmirel
