#include "rfb/FileTransferCompression.h"

namespace tessmirel {

BlockCompressor::BlockCompressor() { ready_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK; }

BlockCompressor::~BlockCompressor() {
    if (ready_) deflateEnd(&stream_);
}

std::optional<std::size_t> BlockCompressor::Compress(std::span<const std::uint8_t> block,
                                                     std::span<std::uint8_t> output) {
    if (!ready_ || deflateReset(&stream_) != Z_OK) return std::nullopt;
    // zlib takes its input through a non-const pointer but does not write through it.
    stream_.next_in = const_cast<Bytef*>(block.data());
    stream_.avail_in = static_cast<uInt>(block.size());
    stream_.next_out = output.data();
    stream_.avail_out = static_cast<uInt>(output.size());
    if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return std::nullopt;
    return output.size() - stream_.avail_out;
}

}  // namespace tessmirel
