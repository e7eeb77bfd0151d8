#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "rfb/FileTransferDialect.h"

namespace tessmirel {

// The fields of the server's file-transfer answers that depend on the dialect
// (FileTransferDialect); everything else about an answer is the same in both.

// The parameter of each entry of a listing, and of the listing's end.
std::uint16_t ListingEntryParameter(FileTransferDialect dialect);
std::uint16_t ListingEndParameter(FileTransferDialect dialect);

// The size field of the answer to an offer that no file could be created for. Classic viewers
// read 0 as the refusal; the other family reads 0 as acceptance and sends the whole file.
std::uint32_t RefusedOfferSize(FileTransferDialect dialect);

// The four bytes behind a download header that announces `size` bytes; nullopt for the
// refusal. Classic: the size once more, least significant byte first, and nothing behind a
// refusal. LibVnc: the high half of the file's size, big-endian, behind every header, a refusal
// too (its viewers read them whatever the header said): always zero, since a file whose size
// does not fit the header's 32 bits is refused.
std::optional<std::array<std::uint8_t, 4>> DownloadTrailer(FileTransferDialect dialect,
                                                           std::optional<std::uint32_t> size);

// The payload of a delete's answer: none for classic viewers; the payload of the other command
// results for the other family, whose viewers read the text of a delete's answer and fail on an
// empty one.
std::span<const std::uint8_t> DeleteResultPayload(FileTransferDialect dialect);

}  // namespace tessmirel
