#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tessmirel {

// The received side of the 3.4 dialect's file-transfer message as values: its header, the
// payload length to read, and the texts and paths in its payloads. The socket code reads the 11
// header bytes after the type byte, asks FileTransferPayloadLength how many payload bytes to
// read (a length beyond the bound is refused before it sizes anything), reads them, and hands
// the payload to the functions below. All of them are pure and accept any bytes.

// The fields after the type byte.
struct FileTransferHeader {
    std::uint8_t contentType = 0;
    std::uint16_t parameter = 0;
    std::uint32_t size = 0;
    std::uint32_t length = 0;
    bool operator==(const FileTransferHeader&) const = default;
};

// The 11 bytes that follow the type byte of a received message.
FileTransferHeader ParseFileTransferHeader(std::span<const std::uint8_t, 11> bytes);

// The payload bytes that follow the header: none for the end of an upload, whatever its length
// field says; the length field otherwise. nullopt when that is beyond ft::kMaxPayloadLength: the
// connection is then closed unread.
std::optional<std::size_t> FileTransferPayloadLength(const FileTransferHeader& header);

// The text of a payload: up to its first zero byte or its end.
std::string PayloadText(std::span<const std::uint8_t> payload);
// The text with every "[" and "]" taken out, wherever they stand.
std::string RemoveBrackets(std::string_view text);
// The device path of a full path under the drive the drive list announces: "C:\sub\a[1].txt"
// is "\sub\a[1].txt", brackets and all (a full path has no syntax in it but its separators).
// nullopt for a text that does not start with the drive and a backslash.
std::optional<std::string> PathBelowDrive(std::string_view text);
// A viewer names a file in one of three forms. A full path under the announced drive
// (PathBelowDrive) is the device path below it. A text that starts with the listing head of
// `currentDirectory`, "[" + directory + "]", has only that head taken off and the rest kept as
// it stands, so names and directories with brackets in them are reached as they are. Any other
// text (and any text when `currentDirectory` is empty) loses every "[" and "]", wherever they
// stand.
std::string PathFromText(std::string_view text, std::string_view currentDirectory);
// The path of a download request or a command: the payload's text, as PathFromText takes it.
std::string PayloadPath(std::span<const std::uint8_t> payload, std::string_view currentDirectory = {});
// The destination of an offer: the payload's text up to its first comma, as PathFromText takes it.
std::string OfferPath(std::span<const std::uint8_t> payload, std::string_view currentDirectory = {});
// The two paths of a rename: before the first "*", and after it up to the next "*" or the end;
// each as PathFromText takes it. No "*" at all leaves the new path empty.
std::pair<std::string, std::string> RenamePaths(std::span<const std::uint8_t> payload,
                                                std::string_view currentDirectory = {});

// The current directory after a directory request with `text`: "C:\" is the root; another full
// path under the drive ("C:\sub\", "C:\sub\deeper") is that folder, with a backslash added
// when it does not end with one; a text that starts with the current directory's head appends
// what follows the head; another text with a "]" appends what follows its first "]"; any other
// text goes up one level (cut behind the nearest backslash before the last character; the root
// stays the root). A result longer than ft::kMaxDirectoryLength leaves the directory as it was,
// so a directory that starts with a backslash and fits stays so.
std::string ChangedDirectory(std::string_view currentDirectory, std::string_view text);

}  // namespace tessmirel
