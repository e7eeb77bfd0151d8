#pragma once

#include <cstdint>
#include <vector>

namespace tessmirel {

// Baseline JPEG of packed 8-bit RGB rows (3 bytes a pixel, `width` pixels a row), made with
// libjpeg. `quality` is libjpeg's 1..100; `chromaHalved` halves the colour resolution both
// ways (4:2:0), else it is kept in full (4:4:4). Replaces `out`; false when libjpeg reports an
// error (out is then empty). Safe on several threads at once: every call has its own state.
bool CompressJpeg(const std::uint8_t* rgb, int width, int height, int quality, bool chromaHalved,
                  std::vector<std::uint8_t>& out);

}  // namespace tessmirel
