// A file-transfer message through the decoders the extended connection uses: the header must
// encode back to its bytes, the payload length must keep its bound, and every path taken from the
// payload must be what its rule makes of the text: a full path under the drive keeps everything
// after the drive, any other text loses every bracket. The payload, cut at 0x01 bytes, also drives
// a walk of directory requests, whose current directory must stay a rooted path that fits.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rfb/FileTransferDecoder.h"
#include "rfb/FileTransferMessage.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using tessmirel::fuzz::Check;
namespace ts = tessmirel;

bool Holds(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

bool IsFullPath(std::string_view text) {
    return text.size() >= 3 && (text[0] == 'C' || text[0] == 'c') && text[1] == ':' && text[2] == '\\';
}

// `path` as taken from `text`, one piece of a payload.
void CheckPath(std::string_view path, std::string_view text, std::size_t payloadSize) {
    Check(path.size() <= payloadSize, "a path longer than its payload");
    Check(!Holds(path, '\0'), "a path holds a zero byte");
    if (IsFullPath(text)) {
        Check(path == text.substr(2), "a full path did not keep what follows the drive");
    } else {
        Check(path == ts::RemoveBrackets(text), "a path keeps a bracket");
    }
}

void CheckHeader(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> payload) {
    const ts::FileTransferHeader header = ts::ParseFileTransferHeader(bytes.first<11>());
    const std::vector<std::uint8_t> encoded =
        ts::EncodeFileTransferMessage(header.contentType, header.parameter, header.size, payload);
    Check(encoded[0] == ts::kFileTransferMessageType, "the type byte is not 7");
    Check(std::equal(bytes.begin(), bytes.begin() + 7, encoded.begin() + 1),
          "the header does not encode back to its bytes");
    const std::optional<std::size_t> length = ts::FileTransferPayloadLength(header);
    if (header.contentType == ts::ft::kEndOfFile) {
        Check(length == 0u, "an end of file reads a payload");
    } else if (header.length > ts::ft::kMaxPayloadLength) {
        Check(!length.has_value(), "a payload beyond the bound is read");
    } else {
        Check(length == header.length, "the payload length differs from its field");
    }
}

void CheckPaths(std::span<const std::uint8_t> payload) {
    const std::string text = ts::PayloadText(payload);
    Check(std::equal(text.begin(), text.end(), payload.begin(),
                     [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; }),
          "the text is not the payload's");
    Check(!Holds(text, '\0') && (text.size() == payload.size() || payload[text.size()] == 0),
          "the text does not end at the first zero byte");
    const std::string unbracketed = ts::RemoveBrackets(text);
    Check(unbracketed.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '[') +
                                                        std::count(text.begin(), text.end(), ']')) ==
              text.size(),
          "removing brackets took other characters");
    const std::string_view whole = text;
    CheckPath(ts::PayloadPath(payload), whole, payload.size());
    const std::string offer = ts::OfferPath(payload);
    CheckPath(offer, whole.substr(0, whole.find(',')), payload.size());
    Check(!Holds(offer, ','), "an offer path keeps its comma");
    const auto [from, to] = ts::RenamePaths(payload);
    const std::size_t star = whole.find('*');
    const std::string_view second =
        star == std::string_view::npos ? std::string_view() : whole.substr(star + 1);
    CheckPath(from, whole.substr(0, star), payload.size());
    CheckPath(to, second.substr(0, second.find('*')), payload.size());
    Check(!Holds(from, '*') && !Holds(to, '*'), "a rename path keeps a star");
}

void CheckDirectoryWalk(std::span<const std::uint8_t> payload) {
    std::string current = "\\";
    std::string_view rest(reinterpret_cast<const char*>(payload.data()), payload.size());
    for (;;) {
        const std::size_t cut = rest.find('\x01');
        const std::string_view request = rest.substr(0, cut);
        // A full path keeps what follows the drive, a path behind the current directory's head
        // keeps its name whole; any other loses every bracket.
        const std::string head = "[" + current + "]";
        const std::string path = ts::PathFromText(request, current);
        if (IsFullPath(request)) {
            Check(path == request.substr(2), "a full path did not keep what follows the drive");
        } else if (request.starts_with(head)) {
            Check(path == current + std::string(request.substr(head.size())), "the head was not taken off whole");
        } else {
            Check(path == ts::RemoveBrackets(request), "a text without the head kept a bracket");
        }
        const std::string next = ts::ChangedDirectory(current, request);
        Check(!next.empty() && next[0] == '\\', "the current directory lost its root");
        Check(next.size() <= ts::ft::kMaxDirectoryLength, "the current directory outgrew 259");
        if (IsFullPath(request)) {
            // The folder it names, ended by a separator, unless that would not fit.
            if (next != current) {
                Check(next.starts_with(request.substr(2)), "a full path lists another folder");
                Check(next.back() == '\\' || next.back() == '/', "a folder named in full does not end with a separator");
            }
        } else if (!Holds(request, ']')) {
            Check(current.starts_with(next), "going up is no prefix of the directory");
        }
        current = next;
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 11) return 0;
    const std::span<const std::uint8_t> input(data, size);
    const std::span<const std::uint8_t> payload = input.subspan(11);
    CheckHeader(input, payload);
    CheckPaths(payload);
    CheckDirectoryWalk(payload);
    return 0;
}
