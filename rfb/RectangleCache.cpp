#include "rfb/RectangleCache.h"

#include <algorithm>

#include <new>
#include <stdexcept>

#include "encode/EncodeRectangle.h"
#include "encode/TranslatePixels.h"

namespace tessmirel {

namespace {

void AppendU16(EncodedRectangle& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

std::uint64_t PackRect(const ScreenRect& rect) {
    return (static_cast<std::uint64_t>(rect.x & 0xFFFF) << 48) |
           (static_cast<std::uint64_t>(rect.y & 0xFFFF) << 32) |
           (static_cast<std::uint64_t>(rect.width & 0xFFFF) << 16) |
           static_cast<std::uint64_t>(rect.height & 0xFFFF);
}

}  // namespace

RectangleCache::Key RectangleCache::KeyOf(const FrameBuffer& source, const UpdateFormat& format,
                                          const ScreenRect& rect) {
    const std::uint64_t colours = (static_cast<std::uint64_t>(format.redMax) << 32) |
                                  (static_cast<std::uint64_t>(format.greenMax) << 16) | format.blueMax;
    const std::uint64_t layout = (static_cast<std::uint64_t>(format.bitsPerPixel) << 40) |
                                 (static_cast<std::uint64_t>(format.bigEndian) << 32) |
                                 (static_cast<std::uint64_t>(format.redShift) << 24) |
                                 (static_cast<std::uint64_t>(format.greenShift) << 16) |
                                 (static_cast<std::uint64_t>(format.blueShift) << 8) | format.encoding;
    return {reinterpret_cast<std::uintptr_t>(&source), source.Generation(), colours, layout, PackRect(rect)};
}

std::shared_ptr<const EncodedRectangle> RectangleCache::Get(const std::shared_ptr<FrameBuffer>& source,
                                                            const UpdateFormat& format,
                                                            const ScreenRect& rect) {
    if (!source || rect.Empty() || rect.x < 0 || rect.y < 0 || rect.Right() > source->width ||
        rect.Bottom() > source->height)
        return nullptr;
    const Key key = KeyOf(*source, format, rect);
    auto found = entries_.find(key);
    if (found != entries_.end()) return found->second.bytes;
    std::shared_ptr<const EncodedRectangle> bytes;
    try {
        bytes = Encode(*source, format, rect);
        if (bytes) entries_.emplace(key, Entry{source, bytes});
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
    return bytes;
}

std::shared_ptr<const EncodedRectangle> RectangleCache::Encode(const FrameBuffer& source,
                                                               const UpdateFormat& format,
                                                               const ScreenRect& rect) {
    const int bytesPerPixel = format.BytesPerPixel();
    const std::size_t rowBytes = static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(bytesPerPixel);
    const std::size_t size = rowBytes * static_cast<std::size_t>(rect.height);
    if (translated_.size() < size) translated_.resize(size);
    // The translation writes nothing for pixel sizes it does not know; the buffer is shared by
    // every format, so what another viewer's rectangle left in it must not go out instead.
    if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4)
        std::fill(translated_.begin(), translated_.begin() + static_cast<std::ptrdiff_t>(size), std::uint8_t{0});
    const std::uint8_t* frame = source.Frame();
    for (int row = 0; row < rect.height; ++row) {
        const std::uint8_t* from =
            frame + (static_cast<std::size_t>(rect.y + row) * static_cast<std::size_t>(source.width) +
                     static_cast<std::size_t>(rect.x)) *
                        static_cast<std::size_t>(source.PixelBytes());
        TranslatePixels(translated_.data() + static_cast<std::size_t>(row) * rowBytes, from,
                        source.PixelForm(), bytesPerPixel, rect.width, format.redShift, format.greenShift, format.blueShift, format.redMax,
                        format.greenMax, format.blueMax, format.bigEndian != 0);
    }
    const std::span<const std::uint8_t> encoded =
        EncodeRectangle(format.encoding, std::span<const std::uint8_t>(translated_.data(), size),
                        bytesPerPixel, rect.width, rect.height, encoded_);
    auto bytes = std::make_shared<EncodedRectangle>();
    bytes->reserve(12 + encoded.size());
    AppendU16(*bytes, rect.x);
    AppendU16(*bytes, rect.y);
    AppendU16(*bytes, rect.width);
    AppendU16(*bytes, rect.height);
    bytes->insert(bytes->end(), {0, 0, 0, format.encoding});
    bytes->insert(bytes->end(), encoded.begin(), encoded.end());
    encodings_.fetch_add(1, std::memory_order_relaxed);
    return bytes;
}

void RectangleCache::EndPass() { entries_.clear(); }

}  // namespace tessmirel
