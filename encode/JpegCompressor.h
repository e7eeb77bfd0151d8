#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessmirel {

// Where the 8-bit channels lie in the bytes of a pixel: R, G, B packed in 3 bytes, or 4 bytes of
// which one is unused (X), in the order named.
enum class JpegLayout { kRgb, kRgbx, kBgrx, kXbgr, kXrgb };

// Baseline JPEG of `height` rows of `width` pixels in `layout`, each row `stride` bytes after
// the one above, made with libjpeg(-turbo), which converts the 4-byte layouts itself.
// `quality` is libjpeg's 1..100; `chromaHalved` halves the colour resolution both ways (4:2:0),
// else it is kept in full (4:4:4). Replaces `out`; false when libjpeg reports an error (out is
// then empty). Safe on several threads at once: every call has its own state.
bool CompressJpeg(const std::uint8_t* rows, std::size_t stride, JpegLayout layout, int width,
                  int height, int quality, bool chromaHalved, std::vector<std::uint8_t>& out);

}  // namespace tessmirel
