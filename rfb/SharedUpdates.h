#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "capture/FrameBuffer.h"
#include "capture/TileMap.h"
#include "encode/PixelFormat.h"
#include "rfb/EncodeWorkers.h"
#include "rfb/RectangleCache.h"
#include "rfb/UpdateFormat.h"

namespace tessmirel {

// One framebuffer update ready for the wire: the FramebufferUpdate header of one whole-screen
// rectangle and its encoded bytes, shared by every viewer of the same source, format and
// encoding. The update thread writes it only while no sender holds it; senders only read it.
class SharedUpdate {
public:
    std::span<const std::uint8_t> Header() const { return header_; }
    std::span<const std::uint8_t> Package() const { return {bytes_.data(), packageSize_}; }
    // The frame generation (FrameBuffer::Generation()) whose picture these bytes hold.
    std::uint64_t Generation() const { return generation_; }

private:
    friend class UpdateCache;
    friend class UpdateLease;

    std::array<std::uint8_t, 16> header_{};
    // Raw: the frame translated into the format; Hextile: the encoder's output. Sized once.
    std::vector<std::uint8_t> bytes_;
    std::size_t packageSize_ = 0;
    std::uint64_t generation_ = 0;
    // Senders holding the update; it is written again only at 0.
    std::atomic<int> holders_{0};
};

// A sender's hold on a shared update: the bytes stay alive and unchanged until Release() (or
// destruction). Move-only.
class UpdateLease {
public:
    UpdateLease() = default;
    ~UpdateLease() { Release(); }
    UpdateLease(UpdateLease&& other) noexcept : update_(std::move(other.update_)) {}
    UpdateLease& operator=(UpdateLease&& other) noexcept;
    UpdateLease(const UpdateLease&) = delete;
    UpdateLease& operator=(const UpdateLease&) = delete;

    explicit operator bool() const { return update_ != nullptr; }
    const SharedUpdate& operator*() const { return *update_; }
    const SharedUpdate* operator->() const { return update_.get(); }
    // Gives the update back; the update thread may write it again once nobody holds it.
    void Release();

private:
    friend class UpdateCache;
    explicit UpdateLease(std::shared_ptr<SharedUpdate> update);

    std::shared_ptr<SharedUpdate> update_;
};

// The translations and encodings of the server's frames, one entry per (source, format,
// encoding): each frame generation is translated and encoded at most once for every viewer
// that shares them. Buffers are kept between passes and sized once per entry; a buffer a slow
// viewer's sender still holds is left alone and another one used, so at most one buffer per
// sender is ever held. Translation follows the frame's changed tiles: a buffer that held an
// earlier generation has only the tiles changed since then translated again.
//
// Used by the update thread only, except Stats(), which any thread may read.
class UpdateCache {
public:
    struct Statistics {
        std::uint64_t captures = 0;      // frame captures (one per source and pass at most)
        std::uint64_t encodings = 0;     // updates prepared (a translation and an encoding each)
        std::uint64_t translatedTiles = 0;  // tiles translated, whole frames counted by tile
        std::uint64_t rectangleEncodings = 0;  // rectangles of requested updates encoded
    };

    UpdateCache() = default;
    UpdateCache(const UpdateCache&) = delete;
    UpdateCache& operator=(const UpdateCache&) = delete;

    // The update of `source`'s current frame in `format`, prepared now unless an earlier call
    // prepared the same generation; empty when its buffers cannot be had.
    UpdateLease Get(const std::shared_ptr<FrameBuffer>& source, const UpdateFormat& format);
    // Keeps the entry of (source, format), if there is one, through the end of this pass.
    void Keep(const std::shared_ptr<FrameBuffer>& source, const UpdateFormat& format);
    // Ends a pass: entries that no connection kept or used in it are dropped (their sources and
    // buffers with them, once no sender holds them), and spare buffers given back.
    void EndPass();
    void CountCapture() { captures_.fetch_add(1, std::memory_order_relaxed); }
    // A rectangle of `source`'s current frame for the requested mode, encoded once per pass for
    // every viewer of `format`; empty when its memory cannot be had.
    std::shared_ptr<const PreparedRectangle> Rectangle(const std::shared_ptr<FrameBuffer>& source,
                                                      const UpdateFormat& format, const ScreenRect& rect) {
        return rectangles_.Get(source, format, rect);
    }
    // Prepares the rectangles of one update on the encode workers, so that the Rectangle() calls
    // for them that follow find them ready.
    void PrepareRectangles(const std::shared_ptr<FrameBuffer>& source, const UpdateFormat& format,
                           std::span<const ScreenRect> rects) {
        rectangles_.PrepareAll(source, format, rects, workers_);
    }

    Statistics Stats() const;

private:
    struct Entry {
        std::shared_ptr<FrameBuffer> source;
        UpdateFormat format;
        // Hextile: the frame in the format, what the encoder reads; its generation.
        std::vector<std::uint8_t> translated;
        std::uint64_t translatedGeneration = 0;
        std::vector<std::shared_ptr<SharedUpdate>> pool;
        std::shared_ptr<SharedUpdate> current;
        bool kept = false;
    };

    Entry* Find(const FrameBuffer* source, const UpdateFormat& format);
    std::shared_ptr<SharedUpdate> FreeBuffer(Entry& entry);
    // Brings `target` (the frame of generation `held` in `format`) to `source`'s frame.
    void Translate(const FrameBuffer& source, const UpdateFormat& format, std::uint8_t* target,
                   std::uint64_t& held);

    std::vector<std::unique_ptr<Entry>> entries_;
    RectangleCache rectangles_;
    EncodeWorkers workers_;
    TileMap changed_;
    std::atomic<std::uint64_t> captures_{0};
    std::atomic<std::uint64_t> encodings_{0};
    std::atomic<std::uint64_t> translatedTiles_{0};
};

// One pass of the update thread over the connections: each source is captured at most once,
// by the first connection that needs its frame, and every update comes from the cache.
class UpdatePass {
public:
    explicit UpdatePass(UpdateCache& cache) : cache_(cache) {}
    ~UpdatePass() { cache_.EndPass(); }
    UpdatePass(const UpdatePass&) = delete;
    UpdatePass& operator=(const UpdatePass&) = delete;

    // The generation of `source`'s frame in this pass; the first call for a source captures it.
    std::uint64_t Capture(FrameBuffer& source);
    void Keep(const std::shared_ptr<FrameBuffer>& source, const UpdateFormat& format) {
        cache_.Keep(source, format);
    }
    UpdateLease Update(const std::shared_ptr<FrameBuffer>& source, const UpdateFormat& format) {
        return cache_.Get(source, format);
    }
    std::shared_ptr<const PreparedRectangle> Rectangle(const std::shared_ptr<FrameBuffer>& source,
                                                      const UpdateFormat& format, const ScreenRect& rect) {
        return cache_.Rectangle(source, format, rect);
    }
    void PrepareRectangles(const std::shared_ptr<FrameBuffer>& source, const UpdateFormat& format,
                           std::span<const ScreenRect> rects) {
        cache_.PrepareRectangles(source, format, rects);
    }

private:
    UpdateCache& cache_;
    std::vector<const FrameBuffer*> captured_;
};

}  // namespace tessmirel
