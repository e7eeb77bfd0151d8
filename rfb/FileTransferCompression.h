#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tessmirel {

// zlib compression of download blocks at the default level, each block one complete zlib
// stream, byte for byte what zlib's compress() makes of it. One stream is set up per download
// and reset between blocks: setting up zlib's tables for every 4 KiB block cost more than
// compressing it.
class BlockCompressor {
public:
    BlockCompressor();
    ~BlockCompressor();
    BlockCompressor(const BlockCompressor&) = delete;
    BlockCompressor& operator=(const BlockCompressor&) = delete;

    // The compressed size of `block` written to `output`; nullopt when it does not fit there or
    // zlib could not be set up.
    std::optional<std::size_t> Compress(std::span<const std::uint8_t> block,
                                        std::span<std::uint8_t> output);

private:
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace tessmirel
