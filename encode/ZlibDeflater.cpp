#include "encode/ZlibDeflater.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace tessmirel {

struct ZlibDeflater::State {
    z_stream stream{};
};

ZlibDeflater::ZlibDeflater(int memoryLevel) : state_(std::make_unique<State>()) {
    valid_ = deflateInit2(&state_->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS,
                          std::clamp(memoryLevel, 1, MAX_MEM_LEVEL), Z_DEFAULT_STRATEGY) == Z_OK;
    if (valid_) level_ = Z_DEFAULT_COMPRESSION;
}

ZlibDeflater::~ZlibDeflater() {
    if (valid_) deflateEnd(&state_->stream);
}

bool ZlibDeflater::Compress(const std::uint8_t* data, std::size_t size, int level,
                            std::vector<std::uint8_t>& out) {
    out.clear();
    if (!valid_) return false;
    // zlib counts its input in 32 bits.
    if (size > std::numeric_limits<uInt>::max()) return false;
    level = std::clamp(level, 0, 9);
    z_stream& stream = state_->stream;
    try {
        // deflateBound covers the data and the sync flush's marker; the margin covers what a
        // change of level may flush first.
        out.resize(deflateBound(&stream, static_cast<uLong>(size)) + 64);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        if (level != level_) {
            if (deflateParams(&stream, level, Z_DEFAULT_STRATEGY) != Z_OK) {
                valid_ = false;
                return false;
            }
            level_ = level;
        }
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(size);
        for (;;) {
            const int result = deflate(&stream, Z_SYNC_FLUSH);
            if (result != Z_OK && result != Z_BUF_ERROR) {
                valid_ = false;
                return false;
            }
            // A sync flush is complete when it leaves room in the output: zlib stops only when
            // the output is full.
            if (stream.avail_in == 0 && stream.avail_out != 0) break;
            const std::size_t used = out.size() - stream.avail_out;
            out.resize(out.size() * 2);
            stream.next_out = out.data() + used;
            stream.avail_out = static_cast<uInt>(out.size() - used);
        }
        out.resize(out.size() - stream.avail_out);
    } catch (const std::bad_alloc&) {
        valid_ = false;
        return false;
    } catch (const std::length_error&) {
        valid_ = false;
        return false;
    }
    return true;
}

}  // namespace tessmirel
