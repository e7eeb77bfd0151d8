#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "encode/PreparedRectangle.h"

namespace tessmirel {

// One FramebufferUpdate of the requested mode on its way to a viewer's sender: the prepared
// rectangles that follow the 4-byte message header, each shared with every viewer of the same
// source, format and encoding that sends the same rectangle of the same frame. Prepared
// rectangles are never written once made, so any number of senders may read them at once; a
// viewer's own zlib streams (EncoderStreams) finish those that are not final on its sender.
struct RequestedMessage {
    std::vector<std::shared_ptr<const PreparedRectangle>> rectangles;
    // Pseudo-rectangles of this viewer alone (DesktopName), complete with their headers; they
    // follow the rectangles.
    std::vector<std::uint8_t> extra;
    int extraCount = 0;

    bool Any() const { return !rectangles.empty() || extraCount > 0; }
    // The rectangles on the wire, the pseudo-rectangles included.
    std::size_t RectangleCount() const {
        std::size_t count = static_cast<std::size_t>(extraCount);
        for (const auto& rectangle : rectangles) count += rectangle->pieces.size();
        return count;
    }
    // The prepared bytes after the 4-byte message header (before any zlib stream).
    std::size_t PackageSize() const {
        std::size_t size = extra.size();
        for (const auto& rectangle : rectangles)
            for (const PreparedPiece& piece : rectangle->pieces) size += piece.head.size() + piece.plain.size();
        return size;
    }
};

}  // namespace tessmirel
