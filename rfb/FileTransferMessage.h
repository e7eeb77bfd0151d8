#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DeviceFiles.h"
#include "rfb/FileTransferDecoder.h"

namespace tessmirel {

// The file-transfer message of the 3.4 dialect, the same in both directions: message type 7, a
// content type, a 16-bit parameter (least significant byte first: the one little-endian field of
// the whole protocol), a 32-bit size and a 32-bit payload length (both big-endian), the payload.
inline constexpr std::uint8_t kFileTransferMessageType = 7;
inline constexpr std::size_t kFileTransferHeaderSize = 12;

// Content types.
namespace ft {
inline constexpr std::uint8_t kDirectoryRequest = 1;
inline constexpr std::uint8_t kDirectoryAnswer = 2;
inline constexpr std::uint8_t kDownloadRequest = 3;
inline constexpr std::uint8_t kDownloadHeader = 4;
inline constexpr std::uint8_t kFilePacket = 5;
inline constexpr std::uint8_t kEndOfFile = 6;
inline constexpr std::uint8_t kAbortFileTransfer = 7;
inline constexpr std::uint8_t kFileTransferOffer = 8;
inline constexpr std::uint8_t kOfferAnswer = 9;
inline constexpr std::uint8_t kCommand = 10;
inline constexpr std::uint8_t kCommandResult = 11;
inline constexpr std::uint8_t kQueryAnswer = 14;

// Parameters of directory requests and of their answers.
inline constexpr std::uint16_t kListDirectory = 1;
inline constexpr std::uint16_t kListDrives = 2;
inline constexpr std::uint16_t kListingHead = 1;
inline constexpr std::uint16_t kListingEntry = 2;
inline constexpr std::uint16_t kDriveList = 3;
inline constexpr std::uint16_t kListingEnd = 21;

// The abort message with this parameter is a query instead.
inline constexpr std::uint16_t kQuery = 2;

// Commands and the parameters of their results.
inline constexpr std::uint16_t kCreateDirectory = 1;
inline constexpr std::uint16_t kDeleteFile = 4;
inline constexpr std::uint16_t kRename = 5;
inline constexpr std::uint16_t kCreateDirectoryResult = 4;
inline constexpr std::uint16_t kDeleteFileResult = 7;
inline constexpr std::uint16_t kRenameResult = 8;

// The size field of a refusal or a failed command.
inline constexpr std::uint32_t kFailed = 0xFFFFFFFF;
// A download request or upload block whose size field is this value allows (or carries) zlib.
inline constexpr std::uint32_t kCompressed = 1;

// Downloads go out in blocks of this many file bytes; a block is compressed into a buffer of
// kCompressionBufferSize bytes and sent compressed only when that made it shorter.
inline constexpr std::size_t kDownloadBlockSize = 4096;
inline constexpr std::size_t kCompressionBufferSize = 10096;
// An uploaded compressed block may inflate to at most this many bytes.
inline constexpr std::size_t kInflateLimit = 20016;
// No message of the dialect needs more: directory texts and paths are short and viewers send
// blocks of a few kilobytes. A longer announced payload is not a viewer speaking the dialect.
inline constexpr std::uint32_t kMaxPayloadLength = 1024 * 1024;
// Bytes of one directory entry record.
inline constexpr std::size_t kEntryRecordSize = 320;
// The longest current directory: 260 bytes of text on the device, the last its terminator.
inline constexpr std::size_t kMaxDirectoryLength = 259;
// The longest name in an entry record, whose name field has the same 260 bytes.
inline constexpr std::size_t kMaxEntryNameLength = 259;
}  // namespace ft

// The payload of a drive list: drive C:, which stands for the device's root, then "l" and the
// list's terminators.
inline constexpr std::array<std::uint8_t, 5> kDriveListPayload = {'C', ':', 'l', 0, 0};
// The payload of a refused download and of create-directory and rename results.
inline constexpr std::array<std::uint8_t, 4> kResultPayload = {'x', '*', 'x', 0};

// One whole message ready for the wire; `trailer` follows the payload and is counted in no
// field (the four size bytes behind a download header).
std::vector<std::uint8_t> EncodeFileTransferMessage(std::uint8_t contentType,
                                                    std::uint16_t parameter, std::uint32_t size,
                                                    std::span<const std::uint8_t> payload,
                                                    std::span<const std::uint8_t> trailer = {});

// The bytes of a text as a payload.
std::span<const std::uint8_t> AsBytes(std::string_view text);

// One entry of a directory listing as the viewer reads it: the attribute bits, the creation,
// access and write times (FILETIME counts), the size's high and low halves, all least
// significant byte first; bytes 36 to 43 zero; the name from byte 44, at most 259 bytes and
// ended by a zero byte; everything after it zero.
std::array<std::uint8_t, ft::kEntryRecordSize> EncodeEntryRecord(const platform::FileEntry& entry);

}  // namespace tessmirel
