#include "rfb/SharedUpdates.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "encode/EncodeRectangle.h"
#include "encode/Hextile.h"
#include "encode/HextileBound.h"
#include "encode/TranslatePixels.h"

namespace tessmirel {

namespace {

// Spare buffers an entry keeps besides the ones senders hold and the current one.
constexpr std::size_t kSpareBuffers = 1;

std::size_t FrameSize(const FrameBuffer& source, int bytesPerPixel) {
    return static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height) *
           static_cast<std::size_t>(bytesPerPixel);
}

bool Encodable(const UpdateFormat& format) {
    const int bytes = format.BytesPerPixel();
    return format.Encoding() == kEncodingHextile && (bytes == 1 || bytes == 2 || bytes == 4);
}

template <typename Vector>
bool Allocate(Vector& bytes, std::size_t size) {
    try {
        bytes.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

}  // namespace

UpdateLease::UpdateLease(std::shared_ptr<SharedUpdate> update) : update_(std::move(update)) {
    if (update_) update_->holders_.fetch_add(1, std::memory_order_relaxed);
}

UpdateLease& UpdateLease::operator=(UpdateLease&& other) noexcept {
    if (this != &other) {
        Release();
        update_ = std::move(other.update_);
    }
    return *this;
}

void UpdateLease::Release() {
    if (!update_) return;
    // Release: every read of the bytes comes before the update thread writes them again.
    update_->holders_.fetch_sub(1, std::memory_order_release);
    update_.reset();
}

UpdateCache::Entry* UpdateCache::Find(const FrameBuffer* source, const UpdateFormat& format) {
    for (auto& entry : entries_)
        if (entry->source.get() == source && entry->format == format) return entry.get();
    return nullptr;
}

void UpdateCache::Keep(const std::shared_ptr<FrameBuffer>& source, const UpdateFormat& format) {
    if (Entry* entry = Find(source.get(), format)) entry->kept = true;
}

std::shared_ptr<SharedUpdate> UpdateCache::FreeBuffer(Entry& entry) {
    // Acquire: what a sender read of a buffer comes before it is written again. Of the free
    // buffers the one of the newest generation has the least to translate again.
    std::shared_ptr<SharedUpdate> best;
    for (auto& buffer : entry.pool) {
        if (buffer->holders_.load(std::memory_order_acquire) != 0) continue;
        if (!best || buffer->generation_ > best->generation_) best = buffer;
    }
    if (best) return best;
    auto buffer = std::make_shared<SharedUpdate>();
    const int bytesPerPixel = entry.format.BytesPerPixel();
    const std::size_t size = Encodable(entry.format)
                                 ? HextileWorstCaseSize(bytesPerPixel, entry.source->width, entry.source->height)
                                 : FrameSize(*entry.source, bytesPerPixel);
    if (!Allocate(buffer->bytes_, size)) return nullptr;
    entry.pool.push_back(buffer);
    return buffer;
}

void UpdateCache::Translate(const FrameBuffer& source, const UpdateFormat& update,
                            std::uint8_t* target, std::uint64_t& held) {
    const std::uint64_t now = source.Generation();
    if (held == now) return;
    const int width = source.width;
    const int height = source.height;
    // The translation reads the pixel format alone.
    const PixelFormat& format = update.pixel;
    const int bytesPerPixel = update.BytesPerPixel();
    const std::uint8_t* frame = source.Frame();
    const std::size_t framePixelBytes = static_cast<std::size_t>(source.PixelBytes());
    auto translate = [&](std::size_t firstPixel, int count) {
        TranslatePixels(target + firstPixel * static_cast<std::size_t>(bytesPerPixel),
                        frame + firstPixel * framePixelBytes, source.PixelForm(), bytesPerPixel,
                        count, format.redShift,
                        format.greenShift, format.blueShift, format.redMax, format.greenMax,
                        format.blueMax, format.bigEndian != 0);
    };
    if (changed_.Width() != width || changed_.Height() != height) {
        changed_.Reset(width, height);
    } else {
        changed_.Clear();
    }
    const bool partial = held != 0 && source.ChangedSince(held, changed_) && !changed_.All();
    held = now;
    if (!partial) {
        translate(0, width * height);
        translatedTiles_.fetch_add(static_cast<std::uint64_t>(changed_.Columns()) * changed_.Rows(),
                                   std::memory_order_relaxed);
        return;
    }
    translatedTiles_.fetch_add(changed_.MarkedCount(), std::memory_order_relaxed);
    changed_.ForEachRun([&](const ScreenRect& run) {
        for (int y = run.y; y < run.Bottom(); ++y)
            translate(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(run.x),
                      run.width);
    });
}

UpdateLease UpdateCache::Get(const std::shared_ptr<FrameBuffer>& source, const UpdateFormat& format) {
    if (!source) return {};
    Entry* entry = Find(source.get(), format);
    if (entry == nullptr) {
        auto created = std::make_unique<Entry>();
        created->source = source;
        created->format = format;
        if (Encodable(format) && !Allocate(created->translated, FrameSize(*source, format.BytesPerPixel())))
            return {};
        entries_.push_back(std::move(created));
        entry = entries_.back().get();
    }
    entry->kept = true;
    const std::uint64_t generation = source->Generation();
    if (entry->current && entry->current->generation_ == generation) return UpdateLease(entry->current);

    std::shared_ptr<SharedUpdate> buffer = FreeBuffer(*entry);
    if (!buffer) return {};
    const int width = source->width;
    const int height = source->height;
    const int bytesPerPixel = format.BytesPerPixel();
    if (Encodable(format)) {
        Translate(*source, format, entry->translated.data(), entry->translatedGeneration);
        buffer->packageSize_ = EncodeHextile(entry->translated.data(), bytesPerPixel, width, height,
                                             buffer->bytes_.data(), buffer->bytes_.size());
        buffer->generation_ = generation;
    } else if (format.Encoding() == kEncodingRaw) {
        // Raw: the translated frame is the package.
        Translate(*source, format, buffer->bytes_.data(), buffer->generation_);
        buffer->packageSize_ = FrameSize(*source, bytesPerPixel);
    } else {
        buffer->packageSize_ = 0;  // nothing this server can encode
        buffer->generation_ = generation;
    }
    buffer->header_ = {0,
                       0,
                       0,
                       1,
                       0,
                       0,
                       0,
                       0,
                       static_cast<std::uint8_t>(width >> 8),
                       static_cast<std::uint8_t>(width),
                       static_cast<std::uint8_t>(height >> 8),
                       static_cast<std::uint8_t>(height),
                       0,
                       0,
                       0,
                       static_cast<std::uint8_t>(format.Encoding())};
    encodings_.fetch_add(1, std::memory_order_relaxed);
    entry->current = buffer;
    return UpdateLease(std::move(buffer));
}

void UpdateCache::EndPass() {
    rectangles_.EndPass();
    std::erase_if(entries_, [](const std::unique_ptr<Entry>& entry) { return !entry->kept; });
    for (auto& entry : entries_) {
        entry->kept = false;
        // Buffers once needed by many slow senders at once go back, but for a spare or two.
        std::size_t spare = 0;
        std::erase_if(entry->pool, [&](const std::shared_ptr<SharedUpdate>& buffer) {
            if (buffer == entry->current || buffer->holders_.load(std::memory_order_acquire) != 0)
                return false;
            return ++spare > kSpareBuffers;
        });
    }
}

UpdateCache::Statistics UpdateCache::Stats() const {
    Statistics stats;
    stats.captures = captures_.load(std::memory_order_relaxed);
    stats.encodings = encodings_.load(std::memory_order_relaxed);
    stats.translatedTiles = translatedTiles_.load(std::memory_order_relaxed);
    stats.rectangleEncodings = rectangles_.Encodings();
    return stats;
}

std::uint64_t UpdatePass::Capture(FrameBuffer& source) {
    if (std::find(captured_.begin(), captured_.end(), &source) == captured_.end()) {
        source.Capture();
        cache_.CountCapture();
        captured_.push_back(&source);
    }
    return source.Generation();
}

}  // namespace tessmirel
