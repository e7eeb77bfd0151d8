#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "encode/PreparedRectangle.h"
#include "encode/ZlibDeflater.h"

namespace tessmirel {

// The per-connection stage of encoding: the zlib streams one viewer's decoder mirrors (ZRLE's
// one stream and Tight's four), which carry their dictionaries from one update to the next and
// so cannot be shared between viewers. One object per connection, used by one thread at a time
// (the connection's sender); the streams are made on first use and freed with the object.
class EncoderStreams {
public:
    EncoderStreams() = default;
    EncoderStreams(const EncoderStreams&) = delete;
    EncoderStreams& operator=(const EncoderStreams&) = delete;

    // Appends the wire bytes of every rectangle of `prepared` to `out` and returns how many
    // rectangles it wrote (prepared.RectangleCount()). Returns -1 when zlib fails or memory
    // cannot be had; the streams are then out of step with the viewer's, so the connection
    // must be closed. `out` may then hold part of the rectangles.
    int Append(const PreparedRectangle& prepared, std::vector<std::uint8_t>& out);

private:
    bool AppendPiece(const PreparedPiece& piece, std::vector<std::uint8_t>& out);

    std::array<std::unique_ptr<ZlibDeflater>, 5> streams_;
    std::vector<std::uint8_t> compressed_;
};

}  // namespace tessmirel
