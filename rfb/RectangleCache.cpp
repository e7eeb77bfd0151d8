#include "rfb/RectangleCache.h"

#include <algorithm>
#include <array>

#include <new>
#include <stdexcept>

#include "encode/EncodeRectangle.h"
#include "encode/EncodingNumbers.h"
#include "encode/PrepareRectangle.h"
#include "encode/WireBytes.h"
#include "encode/TranslatePixels.h"

namespace tessmirel {

namespace {


std::uint64_t PackRect(const ScreenRect& rect) {
    return (static_cast<std::uint64_t>(rect.x & 0xFFFF) << 48) |
           (static_cast<std::uint64_t>(rect.y & 0xFFFF) << 32) |
           (static_cast<std::uint64_t>(rect.width & 0xFFFF) << 16) |
           static_cast<std::uint64_t>(rect.height & 0xFFFF);
}

// One rectangle translated into `translated_` and encoded (through `encoded_` for Hextile): a pure
// function of the frame and its arguments, safe on any thread with buffers of its own.
std::shared_ptr<const PreparedRectangle> Encode(const FrameBuffer& source, const UpdateFormat& update,
                                                const ScreenRect& rect, std::vector<std::uint8_t>& translated_,
                                                std::vector<std::uint8_t>& encoded_) {
    // The translation reads the pixel format alone.
    const PixelFormat& format = update.pixel;
    const int bytesPerPixel = update.BytesPerPixel();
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
    const std::int32_t number = update.Encoding();
    if (number != encoding::kRaw && number != encoding::kHextile) {
        return PrepareRectangle(PixelRows{std::span<const std::uint8_t>(translated_.data(), size), rowBytes,
                                          rect.width, rect.height},
                                format, update.parameters, RectanglePosition{rect.x, rect.y});
    }
    // Raw and Hextile keep the bytes they always had, as one final piece.
    const std::span<const std::uint8_t> encoded =
        EncodeRectangle(static_cast<std::uint8_t>(number), std::span<const std::uint8_t>(translated_.data(), size),
                        bytesPerPixel, rect.width, rect.height, encoded_);
    auto prepared = std::make_shared<PreparedRectangle>();
    prepared->encoding = number;
    PreparedPiece& piece = prepared->pieces.emplace_back();
    piece.head.reserve(12 + encoded.size());
    AppendRectangleHeader(piece.head, rect.x, rect.y, rect.width, rect.height, number);
    piece.head.insert(piece.head.end(), encoded.begin(), encoded.end());
    return prepared;
}

}  // namespace

RectangleCache::Key RectangleCache::KeyOf(const FrameBuffer& source, const UpdateFormat& format,
                                          const ScreenRect& rect) {
    const std::array<std::uint64_t, 3> where = {reinterpret_cast<std::uintptr_t>(&source), source.Generation(),
                                                PackRect(rect)};
    const std::array<std::uint8_t, 16> pixel = format.pixel.ToWire();
    const std::array<std::int32_t, 3> parameters = {format.parameters.encoding, format.parameters.compressLevel,
                                                    format.parameters.qualityLevel};
    Key key(reinterpret_cast<const char*>(where.data()), sizeof where);
    key.append(reinterpret_cast<const char*>(pixel.data()), pixel.size());
    key.append(reinterpret_cast<const char*>(parameters.data()), sizeof parameters);
    return key;
}

namespace {

bool Within(const FrameBuffer& source, const ScreenRect& rect) {
    return !rect.Empty() && rect.x >= 0 && rect.y >= 0 && rect.Right() <= source.width &&
           rect.Bottom() <= source.height;
}

}  // namespace

std::shared_ptr<const PreparedRectangle> RectangleCache::Get(const std::shared_ptr<FrameBuffer>& source,
                                                             const UpdateFormat& format,
                                                             const ScreenRect& rect) {
    if (!source || !Within(*source, rect)) return nullptr;
    const Key key = KeyOf(*source, format, rect);
    auto found = entries_.find(key);
    if (found != entries_.end()) return found->second.bytes;
    std::shared_ptr<const PreparedRectangle> bytes = EncodeSafely(*source, format, rect, translated_, encoded_);
    if (bytes) entries_.emplace(key, Entry{source, bytes});
    return bytes;
}

void RectangleCache::PrepareAll(const std::shared_ptr<FrameBuffer>& source, const UpdateFormat& format,
                                std::span<const ScreenRect> rects, EncodeWorkers& workers) {
    if (!source) return;
    std::vector<std::pair<Key, ScreenRect>> missing;
    for (const ScreenRect& rect : rects) {
        if (!Within(*source, rect)) continue;
        Key key = KeyOf(*source, format, rect);
        if (entries_.find(key) == entries_.end()) missing.emplace_back(std::move(key), rect);
    }
    if (missing.size() < 2) return;
    // Each job has buffers of its own; the frame and the format are only read.
    std::vector<std::shared_ptr<const PreparedRectangle>> made(missing.size());
    workers.Run(missing.size(), [&](std::size_t i) {
        std::vector<std::uint8_t> translated;
        std::vector<std::uint8_t> encoded;
        made[i] = EncodeSafely(*source, format, missing[i].second, translated, encoded);
    });
    for (std::size_t i = 0; i < missing.size(); ++i)
        if (made[i]) entries_.emplace(std::move(missing[i].first), Entry{source, std::move(made[i])});
}

std::shared_ptr<const PreparedRectangle> RectangleCache::EncodeSafely(const FrameBuffer& source,
                                                                      const UpdateFormat& format,
                                                                      const ScreenRect& rect,
                                                                      std::vector<std::uint8_t>& translated,
                                                                      std::vector<std::uint8_t>& encoded) {
    try {
        std::shared_ptr<const PreparedRectangle> made = Encode(source, format, rect, translated, encoded);
        if (made) encodings_.fetch_add(1, std::memory_order_relaxed);
        return made;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

void RectangleCache::EndPass() { entries_.clear(); }

}  // namespace tessmirel
