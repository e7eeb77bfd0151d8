#include "platform/linux/wayland/WaylandShmBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessmirel::platform {

namespace {

// The largest buffer made: an 8192 x 8192 screen of 4-byte pixels. A compositor that asks for
// more is not believed.
constexpr std::size_t kLargestBuffer = std::size_t{8192} * 8192 * 4;

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

std::unique_ptr<WaylandShmBuffer> WaylandShmBuffer::Create(wl_shm& shm, std::uint32_t format,
                                                           std::int32_t width, std::int32_t height,
                                                           std::int32_t stride,
                                                           std::string& error) {
    if (width <= 0 || height <= 0 || stride <= 0 ||
        static_cast<std::size_t>(stride) * static_cast<std::size_t>(height) > kLargestBuffer) {
        error = "a screen copy buffer of " + std::to_string(width) + "x" + std::to_string(height) +
                " with rows of " + std::to_string(stride) + " bytes";
        return nullptr;
    }
    std::unique_ptr<WaylandShmBuffer> buffer(new WaylandShmBuffer());
    buffer->size_ = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    Descriptor memory{memfd_create("tessmirel-screen", MFD_CLOEXEC)};
    if (memory.fd < 0 || ftruncate(memory.fd, static_cast<off_t>(buffer->size_)) != 0) {
        error =
            std::string("cannot make shared memory for the screen copy: ") + std::strerror(errno);
        return nullptr;
    }
    void* mapped = mmap(nullptr, buffer->size_, PROT_READ | PROT_WRITE, MAP_SHARED, memory.fd, 0);
    if (mapped == MAP_FAILED) {
        error = std::string("cannot map the screen copy's memory: ") + std::strerror(errno);
        return nullptr;
    }
    buffer->memory_ = mapped;
    // The pool is only the way to the buffer: the buffer keeps the compositor's mapping alive,
    // and the descriptor has been sent with the pool's creation.
    WaylandProxy<wl_shm_pool> pool(
        wl_shm_create_pool(&shm, memory.fd, static_cast<std::int32_t>(buffer->size_)));
    buffer->buffer_.reset(
        wl_shm_pool_create_buffer(pool.get(), 0, width, height, stride, format));
    if (!pool || !buffer->buffer_) {
        error = "the compositor's shared memory refused a buffer";
        return nullptr;
    }
    buffer->format_ = format;
    buffer->width_ = width;
    buffer->height_ = height;
    buffer->stride_ = stride;
    return buffer;
}

WaylandShmBuffer::~WaylandShmBuffer() {
    buffer_.reset();
    if (memory_ != nullptr) munmap(memory_, size_);
}

}  // namespace tessmirel::platform
