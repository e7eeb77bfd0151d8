#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessmirel {

// The encoded bytes of one rectangle of a requested update: its 12-byte rectangle header and
// its pixel data, as they go on the wire. Never written once made, so any number of senders may
// read it at once.
using EncodedRectangle = std::vector<std::uint8_t>;

// One FramebufferUpdate of the requested mode on its way to a viewer's sender: the rectangles
// that follow the 4-byte message header, each shared with every viewer of the same source,
// format and encoding that sends the same rectangle of the same frame.
struct RequestedMessage {
    std::vector<std::shared_ptr<const EncodedRectangle>> rectangles;

    bool Any() const { return !rectangles.empty(); }
    // The bytes after the 4-byte message header.
    std::size_t PackageSize() const {
        std::size_t size = 0;
        for (const auto& rectangle : rectangles) size += rectangle->size();
        return size;
    }
};

}  // namespace tessmirel
