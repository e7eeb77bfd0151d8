#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/wayland/WaylandProxy.h"

namespace tessmirel::platform {

// A wl_buffer in memory shared with the compositor: an anonymous memory file (memfd) mapped
// here and handed over through a wl_shm pool. The mapping and the buffer live as long as the
// object. A screen copy's buffer is written by the compositor only while a copy into it is under
// way; a drawing client's is read by the compositor from its commit until it is released.
class WaylandShmBuffer {
public:
    // Null, with `error` filled, when the memory cannot be had or the size makes no sense.
    static std::unique_ptr<WaylandShmBuffer> Create(wl_shm& shm, std::uint32_t format,
                                                    std::int32_t width, std::int32_t height,
                                                    std::int32_t stride, std::string& error);
    ~WaylandShmBuffer();
    WaylandShmBuffer(const WaylandShmBuffer&) = delete;
    WaylandShmBuffer& operator=(const WaylandShmBuffer&) = delete;

    wl_buffer* Buffer() const { return buffer_.get(); }
    const std::uint8_t* Pixels() const { return static_cast<const std::uint8_t*>(memory_); }
    // The memory for a client that draws into the buffer itself, between its commits.
    std::uint8_t* Pixels() { return static_cast<std::uint8_t*>(memory_); }
    std::uint32_t Format() const { return format_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t Stride() const { return stride_; }
    // Whether the buffer is what a frame that asks for these has to be copied into.
    bool Fits(std::uint32_t format, std::int32_t width, std::int32_t height,
              std::int32_t stride) const {
        return format == format_ && width == width_ && height == height_ && stride == stride_;
    }

private:
    WaylandShmBuffer() = default;

    void* memory_ = nullptr;
    std::size_t size_ = 0;
    std::uint32_t format_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t stride_ = 0;
    WaylandProxy<wl_buffer> buffer_;
};

}  // namespace tessmirel::platform
