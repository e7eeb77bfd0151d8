#include "rfb/FileTransferAnswers.h"

#include "rfb/FileTransferMessage.h"

namespace tessmirel {

namespace {

constexpr std::uint16_t kLibVncListingEntry = 1;
constexpr std::uint16_t kLibVncListingEnd = 0;

}  // namespace

std::uint16_t ListingEntryParameter(FileTransferDialect dialect) {
    return dialect == FileTransferDialect::LibVnc ? kLibVncListingEntry : ft::kListingEntry;
}

std::uint16_t ListingEndParameter(FileTransferDialect dialect) {
    return dialect == FileTransferDialect::LibVnc ? kLibVncListingEnd : ft::kListingEnd;
}

std::uint32_t RefusedOfferSize(FileTransferDialect dialect) {
    return dialect == FileTransferDialect::LibVnc ? ft::kFailed : 0;
}

std::optional<std::array<std::uint8_t, 4>> DownloadTrailer(FileTransferDialect dialect,
                                                           std::optional<std::uint32_t> size) {
    if (dialect == FileTransferDialect::LibVnc) return std::array<std::uint8_t, 4>{0, 0, 0, 0};
    if (!size) return std::nullopt;
    return std::array<std::uint8_t, 4>{
        static_cast<std::uint8_t>(*size), static_cast<std::uint8_t>(*size >> 8),
        static_cast<std::uint8_t>(*size >> 16), static_cast<std::uint8_t>(*size >> 24)};
}

std::span<const std::uint8_t> DeleteResultPayload(FileTransferDialect dialect) {
    if (dialect == FileTransferDialect::LibVnc) return kResultPayload;
    return {};
}

}  // namespace tessmirel
