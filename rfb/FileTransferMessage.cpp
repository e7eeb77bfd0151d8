#include "rfb/FileTransferMessage.h"

#include <algorithm>
#include <cstring>

namespace tessmirel {

namespace {

void PutLittle32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutLittle64(std::uint8_t* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutBig32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

std::vector<std::uint8_t> EncodeFileTransferMessage(std::uint8_t contentType,
                                                    std::uint16_t parameter, std::uint32_t size,
                                                    std::span<const std::uint8_t> payload,
                                                    std::span<const std::uint8_t> trailer) {
    std::vector<std::uint8_t> message(kFileTransferHeaderSize + payload.size() + trailer.size());
    message[0] = kFileTransferMessageType;
    message[1] = contentType;
    message[2] = static_cast<std::uint8_t>(parameter);
    message[3] = static_cast<std::uint8_t>(parameter >> 8);
    PutBig32(&message[4], size);
    PutBig32(&message[8], static_cast<std::uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), message.begin() + kFileTransferHeaderSize);
    std::copy(trailer.begin(), trailer.end(),
              message.begin() + static_cast<std::ptrdiff_t>(kFileTransferHeaderSize + payload.size()));
    return message;
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::array<std::uint8_t, ft::kEntryRecordSize> EncodeEntryRecord(const platform::FileEntry& entry) {
    std::array<std::uint8_t, ft::kEntryRecordSize> record{};
    PutLittle32(&record[0], entry.attributes);
    PutLittle64(&record[4], entry.creationTime);
    PutLittle64(&record[12], entry.lastAccessTime);
    PutLittle64(&record[20], entry.lastWriteTime);
    PutLittle32(&record[28], entry.sizeHigh);
    PutLittle32(&record[32], entry.sizeLow);
    std::size_t nameLength = std::min(entry.name.size(), ft::kMaxEntryNameLength);
    std::memcpy(&record[44], entry.name.data(), nameLength);
    return record;
}

}  // namespace tessmirel
