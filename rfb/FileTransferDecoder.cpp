#include "rfb/FileTransferDecoder.h"

#include <algorithm>
#include <optional>

#include "rfb/FileTransferMessage.h"

namespace tessmirel {

namespace {

std::uint32_t GetBig32(const std::uint8_t* in) {
    return (static_cast<std::uint32_t>(in[0]) << 24) | (static_cast<std::uint32_t>(in[1]) << 16) |
           (static_cast<std::uint32_t>(in[2]) << 8) | in[3];
}

}  // namespace

FileTransferHeader ParseFileTransferHeader(std::span<const std::uint8_t, 11> bytes) {
    FileTransferHeader header;
    header.contentType = bytes[0];
    header.parameter = static_cast<std::uint16_t>(bytes[1] | (bytes[2] << 8));
    header.size = GetBig32(&bytes[3]);
    header.length = GetBig32(&bytes[7]);
    return header;
}

std::optional<std::size_t> FileTransferPayloadLength(const FileTransferHeader& header) {
    if (header.contentType == ft::kEndOfFile) return 0;
    if (header.length > ft::kMaxPayloadLength) return std::nullopt;
    return header.length;
}

std::string PayloadText(std::span<const std::uint8_t> payload) {
    auto end = std::find(payload.begin(), payload.end(), std::uint8_t{0});
    return std::string(payload.begin(), end);
}

std::string RemoveBrackets(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != '[' && c != ']') result += c;
    }
    return result;
}

namespace {

// What follows "[" + directory + "]" at the start of `text`; nullopt when the text does not
// start so.
std::optional<std::string_view> AfterHead(std::string_view text, std::string_view directory) {
    if (directory.empty() || text.size() < directory.size() + 2 || text.front() != '[' ||
        text.substr(1, directory.size()) != directory || text[directory.size() + 1] != ']')
        return std::nullopt;
    return text.substr(directory.size() + 2);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::optional<std::string> PathBelowDrive(std::string_view text) {
    // Drive letters are case-blind where viewers come from, and a person may type the path.
    if (text.size() < 3 || (text[0] != 'C' && text[0] != 'c') || text[1] != ':' || text[2] != '\\')
        return std::nullopt;
    return std::string(text.substr(2));
}

std::string PathFromText(std::string_view text, std::string_view currentDirectory) {
    if (std::optional<std::string> path = PathBelowDrive(text)) return *path;
    if (auto rest = AfterHead(text, currentDirectory)) return std::string(currentDirectory) + std::string(*rest);
    return RemoveBrackets(text);
}

std::string PayloadPath(std::span<const std::uint8_t> payload, std::string_view currentDirectory) {
    return PathFromText(PayloadText(payload), currentDirectory);
}

std::string OfferPath(std::span<const std::uint8_t> payload, std::string_view currentDirectory) {
    std::string text = PayloadText(payload);
    return PathFromText(std::string_view(text).substr(0, text.find(',')), currentDirectory);
}

std::pair<std::string, std::string> RenamePaths(std::span<const std::uint8_t> payload,
                                                std::string_view currentDirectory) {
    std::string text = PayloadText(payload);
    std::size_t star = text.find('*');
    if (star == std::string::npos) return {PathFromText(text, currentDirectory), std::string()};
    std::string_view rest = std::string_view(text).substr(star + 1);
    return {PathFromText(std::string_view(text).substr(0, star), currentDirectory),
            PathFromText(rest.substr(0, rest.find('*')), currentDirectory)};
}

std::string ChangedDirectory(std::string_view current, std::string_view text) {
    if (text == "C:\\") return "\\";
    if (std::optional<std::string> folder = PathBelowDrive(text)) {
        // A viewer that names folders by their full path names the one it wants listed.
        if (!IsSeparator(folder->back())) *folder += '\\';
        if (folder->size() > ft::kMaxDirectoryLength) return std::string(current);
        return *folder;
    }
    std::size_t bracket = text.find(']');
    if (bracket != std::string_view::npos) {
        // The viewer sends back the listing head it received and the name it chose after it;
        // the head's own end, not a "]" inside the directory's name, is where the name starts.
        std::string_view name = AfterHead(text, current).value_or(text.substr(bracket + 1));
        std::string descended = std::string(current) + std::string(name);
        if (descended.size() > ft::kMaxDirectoryLength) return std::string(current);
        return descended;
    }
    // Up one level: cut behind the nearest backslash before the last character.
    if (current.size() < 2) return "\\";
    std::size_t cut = current.rfind('\\', current.size() - 2);
    if (cut == std::string_view::npos) return "\\";
    return std::string(current.substr(0, cut + 1));
}

}  // namespace tessmirel
