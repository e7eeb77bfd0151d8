#pragma once

#include <cstdint>
#include <vector>

namespace tessmirel {

// Which zlib stream of a connection (EncoderStreams) compresses a piece's data.
enum class ZlibStream : std::int8_t {
    kNone = -1,   // the piece is final as it stands
    kZrle = 0,    // the connection's one ZRLE stream
    kTight0 = 1,  // Tight's streams 0 to 3 (the number the control byte names)
    kTight1 = 2,
    kTight2 = 3,
    kTight3 = 4,
};

// One rectangle of a prepared update. `head` holds its wire bytes up to the compressed data:
// the 12-byte rectangle header and, for Tight, the control byte and the filter with its
// palette. When `stream` is kNone, `head` is the whole rectangle. Otherwise `plain` is the
// data before zlib: the connection compresses it with `stream` at `zlibLevel`, flushes the
// stream to a byte boundary, and writes the length (ZRLE: 4 bytes big-endian; Tight: its
// compact form of 1 to 3 bytes) and then the compressed bytes behind `head`.
struct PreparedPiece {
    std::vector<std::uint8_t> head;
    std::vector<std::uint8_t> plain;
    ZlibStream stream = ZlibStream::kNone;
    int zlibLevel = 0;
};

// The part of a rectangle's encoding that does not depend on the connection: made once by
// PrepareRectangle (PrepareRectangle.h) for every viewer of the same pixel format and encode
// parameters, then never changed, so any number of threads may read it at once (it is held as
// std::shared_ptr<const PreparedRectangle>). Each piece is one complete rectangle of the
// update: a rectangle that an encoding splits (Tight, by its size limits and by areas of
// different content) gives several pieces, and each counts in the update's rectangles.
struct PreparedRectangle {
    // The encoding the pieces are written in: the one asked for, or Raw where that encoding
    // cannot serve the pixel format.
    std::int32_t encoding = 0;
    std::vector<PreparedPiece> pieces;

    int RectangleCount() const { return static_cast<int>(pieces.size()); }
    // True when no piece needs a zlib stream (Raw, Hextile, Tight fills and JPEG only): the
    // heads are then the wire bytes, the same for every connection.
    bool IsFinal() const {
        for (const PreparedPiece& piece : pieces) {
            if (piece.stream != ZlibStream::kNone) return false;
        }
        return true;
    }
};

}  // namespace tessmirel
