#include "encode/PrepareRectangle.h"

#include <new>
#include <stdexcept>
#include <vector>

#include "encode/EncodingNumbers.h"
#include "encode/Hextile.h"
#include "encode/TightEncoder.h"
#include "encode/WireBytes.h"
#include "encode/ZrleEncoder.h"

namespace tessmirel {
namespace {

constexpr int kMaxField = 0xFFFF;

bool HoldsRectangle(const PixelRows& pixels, int bytesPerPixel, RectanglePosition position) {
    if (pixels.width < 0 || pixels.height < 0 || pixels.width > kMaxField ||
        pixels.height > kMaxField || position.x < 0 || position.y < 0 || position.x > kMaxField ||
        position.y > kMaxField) {
        return false;
    }
    // Sub-rectangles carry their own positions, which must fit the header's 16 bits too.
    if (position.x + pixels.width > kMaxField + 1 || position.y + pixels.height > kMaxField + 1) {
        return false;
    }
    if (pixels.width == 0 || pixels.height == 0) return true;
    const std::size_t rowBytes =
        static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(bytesPerPixel);
    if (pixels.stride < rowBytes || pixels.bytes.size() < rowBytes) return false;
    // The last row must end within the bytes; worked out by division, so that no stride,
    // however large, can wrap the product around.
    const auto rowsAfterFirst = static_cast<std::size_t>(pixels.height - 1);
    return rowsAfterFirst == 0 ||
           (pixels.bytes.size() - rowBytes) / pixels.stride >= rowsAfterFirst;
}

PreparedPiece RawPiece(const PixelRows& pixels, int bytesPerPixel, RectanglePosition position) {
    PreparedPiece piece;
    const std::size_t rowBytes =
        static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(bytesPerPixel);
    piece.head.reserve(12 + rowBytes * static_cast<std::size_t>(pixels.height));
    AppendRectangleHeader(piece.head, position.x, position.y, pixels.width, pixels.height,
                          encoding::kRaw);
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* row = pixels.bytes.data() + static_cast<std::size_t>(y) * pixels.stride;
        piece.head.insert(piece.head.end(), row, row + rowBytes);
    }
    return piece;
}

PreparedPiece HextilePiece(const PixelRows& pixels, int bytesPerPixel, RectanglePosition position) {
    const std::size_t rowBytes =
        static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(bytesPerPixel);
    // The Hextile encoder reads packed rows; rows with a stride are packed first.
    std::vector<std::uint8_t> packed;
    const std::uint8_t* source = pixels.bytes.data();
    if (pixels.stride != rowBytes && pixels.height > 1) {
        packed.reserve(rowBytes * static_cast<std::size_t>(pixels.height));
        for (int y = 0; y < pixels.height; ++y) {
            const std::uint8_t* row = source + static_cast<std::size_t>(y) * pixels.stride;
            packed.insert(packed.end(), row, row + rowBytes);
        }
        source = packed.data();
    }
    std::vector<std::uint8_t> encoded;
    EncodeHextile(source, bytesPerPixel, pixels.width, pixels.height, encoded);
    PreparedPiece piece;
    piece.head.reserve(12 + encoded.size());
    AppendRectangleHeader(piece.head, position.x, position.y, pixels.width, pixels.height,
                          encoding::kHextile);
    piece.head.insert(piece.head.end(), encoded.begin(), encoded.end());
    return piece;
}

bool EncoderServes(int bytesPerPixel) {
    return bytesPerPixel == 1 || bytesPerPixel == 2 || bytesPerPixel == 4;
}

std::shared_ptr<PreparedRectangle> Prepare(const PixelRows& pixels, const PixelFormat& format,
                                           const EncodeParameters& parameters,
                                           RectanglePosition position) {
    const int bytesPerPixel = format.bitsPerPixel / 8;
    auto prepared = std::make_shared<PreparedRectangle>();
    const bool empty = pixels.width == 0 || pixels.height == 0;
    const bool serves = EncoderServes(bytesPerPixel) && !empty;
    if (serves && parameters.encoding == encoding::kHextile) {
        prepared->encoding = encoding::kHextile;
        prepared->pieces.push_back(HextilePiece(pixels, bytesPerPixel, position));
    } else if (serves && parameters.encoding == encoding::kZrle) {
        prepared->encoding = encoding::kZrle;
        PrepareZrle(pixels, format, parameters, position, prepared->pieces);
    } else if (serves && parameters.encoding == encoding::kTight) {
        prepared->encoding = encoding::kTight;
        PrepareTight(pixels, format, parameters, position, prepared->pieces);
    } else {
        prepared->encoding = encoding::kRaw;
        prepared->pieces.push_back(RawPiece(pixels, bytesPerPixel, position));
    }
    return prepared;
}

}  // namespace

std::shared_ptr<const PreparedRectangle> PrepareRectangle(const PixelRows& pixels,
                                                          const PixelFormat& format,
                                                          const EncodeParameters& parameters,
                                                          RectanglePosition position) {
    const int bytesPerPixel = format.bitsPerPixel / 8;
    if (bytesPerPixel < 1 || !HoldsRectangle(pixels, bytesPerPixel, position)) return nullptr;
    const EncodeParameters normal =
        NormaliseParameters(parameters.encoding, parameters.compressLevel, parameters.qualityLevel);
    try {
        return Prepare(pixels, format, normal, position);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

int ParallelBandHeight(const EncodeParameters& parameters, int width) {
    switch (parameters.encoding) {
        case encoding::kTight:
            return TightBandHeight(width);
        case encoding::kZrle:
            return 64;
        case encoding::kHextile:
            return 16;
        default:
            return 1;
    }
}

}  // namespace tessmirel
