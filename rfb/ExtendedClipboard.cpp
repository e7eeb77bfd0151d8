#include "rfb/ExtendedClipboard.h"

#include <zlib.h>

#include <bit>

namespace tessmirel {

namespace {

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

void AppendU32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Inflates `compressed` into at most `limit` bytes; nullopt when the stream is broken or holds
// more than that.
std::optional<std::vector<std::uint8_t>> Inflate(std::span<const std::uint8_t> compressed, std::size_t limit) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[16384];
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        std::size_t produced = sizeof chunk - stream.avail_out;
        if (out.size() + produced > limit) status = Z_MEM_ERROR;
        else out.insert(out.end(), chunk, chunk + produced);
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;  // the stream ends without its end mark
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END && status != Z_BUF_ERROR) return std::nullopt;
    return out;
}

std::string CrLfToLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

std::string LfToCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::optional<std::string> DecodeProvidedText(std::span<const std::uint8_t> compressed, std::uint32_t formats,
                                              std::size_t textLimit) {
    // Each format's size word and data, lowest bit first; only the text, the first, is kept, so
    // nothing past it needs inflating beyond the limit.
    auto data = Inflate(compressed, textLimit + 2 * 4 + 2);
    if (!data) return std::nullopt;
    if ((formats & clipboard::kText) == 0) return std::nullopt;
    if (data->size() < 4) return std::nullopt;
    std::uint32_t size = ReadU32(*data, 0);
    if (size > data->size() - 4 || size > textLimit + 2) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(data->data() + 4), size);
    if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    std::string lines = CrLfToLf(text);
    if (lines.size() > textLimit) return std::nullopt;
    return lines;
}

}  // namespace

std::optional<ExtendedClipboardMessage> DecodeExtendedClipboard(std::span<const std::uint8_t> payload,
                                                                std::size_t textLimit) {
    if (payload.size() < 4) return std::nullopt;
    ExtendedClipboardMessage message;
    message.flags = ReadU32(payload, 0);
    std::uint32_t action = message.Action();
    if (action != clipboard::kCaps && std::popcount(action) != 1) return std::nullopt;
    std::uint32_t formats = message.flags & clipboard::kFormatMask;
    if (action == clipboard::kCaps) {
        std::size_t count = static_cast<std::size_t>(std::popcount(formats));
        if (payload.size() < 4 + 4 * count) return std::nullopt;
        for (std::size_t i = 0; i < count; ++i) message.sizes.push_back(ReadU32(payload, 4 + 4 * i));
    } else if (action == clipboard::kProvide) {
        message.text = DecodeProvidedText(payload.subspan(4), formats, textLimit);
        if (!message.text) return std::nullopt;
    }
    return message;
}

std::vector<std::uint8_t> EncodeClipboardCaps(std::uint32_t textLimit) {
    std::vector<std::uint8_t> bytes;
    AppendU32(bytes, clipboard::kCaps | clipboard::kRequest | clipboard::kPeek | clipboard::kNotify |
                         clipboard::kProvide | clipboard::kText);
    AppendU32(bytes, textLimit);
    return bytes;
}

std::vector<std::uint8_t> EncodeClipboardAction(std::uint32_t action) {
    std::vector<std::uint8_t> bytes;
    AppendU32(bytes, action | clipboard::kText);
    return bytes;
}

std::optional<std::vector<std::uint8_t>> EncodeClipboardProvide(std::string_view utf8) {
    std::string text = LfToCrLf(utf8);
    text += '\0';
    std::vector<std::uint8_t> plain;
    AppendU32(plain, static_cast<std::uint32_t>(text.size()));
    plain.insert(plain.end(), text.begin(), text.end());
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<std::uint8_t> bytes;
    AppendU32(bytes, clipboard::kProvide | clipboard::kText);
    bytes.resize(4 + size);
    if (compress(bytes.data() + 4, &size, plain.data(), static_cast<uLong>(plain.size())) != Z_OK) return std::nullopt;
    bytes.resize(4 + size);
    return bytes;
}

std::vector<std::uint8_t> ServerCutTextMessage(std::string_view latin1) {
    std::vector<std::uint8_t> bytes{3, 0, 0, 0};
    AppendU32(bytes, static_cast<std::uint32_t>(latin1.size()));
    bytes.insert(bytes.end(), latin1.begin(), latin1.end());
    return bytes;
}

std::vector<std::uint8_t> ServerExtendedClipboardMessage(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> bytes{3, 0, 0, 0};
    AppendU32(bytes, static_cast<std::uint32_t>(-static_cast<std::int64_t>(payload.size())));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

}  // namespace tessmirel
