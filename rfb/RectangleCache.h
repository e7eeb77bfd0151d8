#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <memory>
#include <span>
#include <vector>

#include "capture/FrameBuffer.h"
#include "capture/ScreenRect.h"
#include "encode/PreparedRectangle.h"
#include "rfb/EncodeWorkers.h"
#include "rfb/UpdateFormat.h"

namespace tessmirel {

// The prepared rectangles of one pass of the requested mode, one per (source, generation,
// format, encoding parameters, rectangle): viewers of the same format that send the same
// rectangle of the same frame share one translation and one encoding (for ZRLE and Tight, the
// connection-independent stage; each viewer's zlib streams finish it on its sender). The cache
// holds a pass's rectangles only; the senders keep what they still send through their own
// references.
//
// Used by the update thread only (PrepareAll() spreads its work over the encode workers and
// returns when they are done), except Encodings(), which any thread may read.
class RectangleCache {
public:
    // The rectangle `rect` (within the screen) of `source`'s current frame in `format`; empty
    // when its memory cannot be had.
    std::shared_ptr<const PreparedRectangle> Get(const std::shared_ptr<FrameBuffer>& source,
                                                 const UpdateFormat& format, const ScreenRect& rect);
    // Prepares those of `rects` the pass does not hold yet, in parallel on `workers`, so that
    // the Get() calls that follow find them.
    void PrepareAll(const std::shared_ptr<FrameBuffer>& source, const UpdateFormat& format,
                    std::span<const ScreenRect> rects, EncodeWorkers& workers);
    // Forgets the pass's rectangles.
    void EndPass();
    // Rectangles translated and encoded so far.
    std::uint64_t Encodings() const { return encodings_.load(std::memory_order_relaxed); }

private:
    using Key = std::string;
    static Key KeyOf(const FrameBuffer& source, const UpdateFormat& format, const ScreenRect& rect);
    // One rectangle translated and encoded with the buffers it is given (a job's own when several
    // run at once): safe on any thread. A failed allocation gives null.
    std::shared_ptr<const PreparedRectangle> EncodeSafely(const FrameBuffer& source, const UpdateFormat& format,
                                                          const ScreenRect& rect, std::vector<std::uint8_t>& translated,
                                                          std::vector<std::uint8_t>& encoded);

    struct Entry {
        // Held so that no other source can take this one's address within the pass.
        std::shared_ptr<FrameBuffer> source;
        std::shared_ptr<const PreparedRectangle> bytes;
    };
    std::map<Key, Entry> entries_;
    // Kept between passes: they grow to the largest rectangle and are never shrunk.
    std::vector<std::uint8_t> translated_;
    std::vector<std::uint8_t> encoded_;
    std::atomic<std::uint64_t> encodings_{0};
};

}  // namespace tessmirel
