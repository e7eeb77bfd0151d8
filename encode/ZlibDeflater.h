#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessmirel {

// One zlib deflate stream that lives as long as the object: each Compress call ends with a
// sync flush, so its output is a complete piece a decoder with the same stream can inflate,
// while the dictionary carries over to the next call.
class ZlibDeflater {
public:
    // `memoryLevel`: zlib's memLevel, 1..9 (8 is zlib's default); the window is always 32 KB,
    // which every decoder accepts.
    explicit ZlibDeflater(int memoryLevel = 8);
    ~ZlibDeflater();
    ZlibDeflater(const ZlibDeflater&) = delete;
    ZlibDeflater& operator=(const ZlibDeflater&) = delete;

    // False when zlib could not set the stream up; Compress then always fails.
    bool IsValid() const { return valid_; }
    // Replaces `out` with `size` bytes of `data` compressed at `level` (0..9). False when zlib
    // fails or memory runs out; the stream is unusable afterwards.
    bool Compress(const std::uint8_t* data, std::size_t size, int level,
                  std::vector<std::uint8_t>& out);

private:
    struct State;
    std::unique_ptr<State> state_;
    bool valid_ = false;
    int level_ = -1;
};

}  // namespace tessmirel
