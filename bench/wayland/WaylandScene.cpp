#include "bench/wayland/WaylandScene.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/linux/wayland/WaylandShmBuffer.h"
#include "xdg-shell-client-protocol.h"

namespace tessmirel::bench {

namespace {

constexpr int kBlockWidth = 320;
constexpr int kBlockHeight = 240;
constexpr int kFrameMilliseconds = 20;
constexpr std::uint32_t kBackground = 0x203040;
constexpr std::uint32_t kBlock = 0xC08020;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

}  // namespace

struct WaylandScene::Client {
    struct Buffer {
        std::unique_ptr<platform::WaylandShmBuffer> shm;
        bool busy = false;
    };

    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* shellSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    int width = 0;
    int height = 0;
    bool configured = false;
    Buffer buffers[2];

    ~Client() {
        for (Buffer& buffer : buffers) buffer.shm.reset();
        if (toplevel != nullptr) xdg_toplevel_destroy(toplevel);
        if (shellSurface != nullptr) xdg_surface_destroy(shellSurface);
        if (surface != nullptr) wl_surface_destroy(surface);
        if (shell != nullptr) xdg_wm_base_destroy(shell);
        if (shm != nullptr) wl_shm_destroy(shm);
        if (compositor != nullptr) wl_compositor_destroy(compositor);
        if (display != nullptr) wl_display_disconnect(display);
    }

    void Fill(Buffer& buffer, const Rect& rect, std::uint32_t colour) {
        std::uint8_t* pixels = buffer.shm->Pixels();
        const int stride = buffer.shm->Stride();
        for (int y = std::max(0, rect.y); y < std::min(height, rect.y + rect.height); ++y) {
            auto* row =
                reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
            std::fill(row + std::max(0, rect.x), row + std::min(width, rect.x + rect.width),
                      colour);
        }
    }

    Buffer* FreeBuffer() {
        for (Buffer& buffer : buffers)
            if (!buffer.busy) return &buffer;
        return nullptr;
    }
};

namespace {

const wl_registry_listener kRegistry = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t) {
        auto* client = static_cast<WaylandScene::Client*>(data);
        const std::string kind = interface;
        if (kind == wl_compositor_interface.name)
            client->compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, 4));
        else if (kind == wl_shm_interface.name)
            client->shm =
                static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        else if (kind == xdg_wm_base_interface.name)
            client->shell = static_cast<xdg_wm_base*>(
                wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    },
    [](void*, wl_registry*, std::uint32_t) {}};

const xdg_wm_base_listener kShell = {
    [](void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }};

const xdg_surface_listener kShellSurface = {
    [](void* data, xdg_surface* surface, std::uint32_t serial) {
        xdg_surface_ack_configure(surface, serial);
        static_cast<WaylandScene::Client*>(data)->configured = true;
    }};

const xdg_toplevel_listener kToplevel = {
    [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
        auto* client = static_cast<WaylandScene::Client*>(data);
        if (width > 0 && height > 0) {
            client->width = width;
            client->height = height;
        }
    },
    [](void*, xdg_toplevel*) {},
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {}};

const wl_buffer_listener kBufferListener = {
    [](void* data, wl_buffer*) { static_cast<WaylandScene::Client::Buffer*>(data)->busy = false; }};

}  // namespace

WaylandScene::WaylandScene() = default;
WaylandScene::~WaylandScene() { Stop(); }

bool WaylandScene::Start(const std::string& socket, std::string& error) {
    client_ = std::make_unique<Client>();
    Client& c = *client_;
    c.display = wl_display_connect(socket.c_str());
    if (c.display == nullptr) {
        error = "cannot connect to " + socket;
        return false;
    }
    wl_registry* registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(registry, &kRegistry, &c);
    wl_display_roundtrip(c.display);
    wl_registry_destroy(registry);
    if (c.compositor == nullptr || c.shm == nullptr || c.shell == nullptr) {
        error = "the compositor lacks wl_compositor, wl_shm or xdg_wm_base";
        return false;
    }
    xdg_wm_base_add_listener(c.shell, &kShell, &c);
    c.surface = wl_compositor_create_surface(c.compositor);
    c.shellSurface = xdg_wm_base_get_xdg_surface(c.shell, c.surface);
    xdg_surface_add_listener(c.shellSurface, &kShellSurface, &c);
    c.toplevel = xdg_surface_get_toplevel(c.shellSurface);
    xdg_toplevel_add_listener(c.toplevel, &kToplevel, &c);
    xdg_toplevel_set_title(c.toplevel, "tessmirel bench scene");
    wl_surface_commit(c.surface);
    for (int i = 0; i < 50 && !c.configured; ++i) wl_display_roundtrip(c.display);
    if (c.configured && c.width <= 0) {
        // A tiling compositor sizes the window once it is mapped: map it with a small buffer.
        auto provisional = platform::WaylandShmBuffer::Create(*c.shm, WL_SHM_FORMAT_XRGB8888, 64,
                                                              64, 256, error);
        if (!provisional) return false;
        wl_surface_attach(c.surface, provisional->Buffer(), 0, 0);
        wl_surface_commit(c.surface);
        for (int i = 0; i < 50 && c.width <= 0; ++i) wl_display_roundtrip(c.display);
        wl_surface_attach(c.surface, nullptr, 0, 0);
    }
    if (!c.configured || c.width <= 0) {
        error = "the scene's window was never given a size";
        return false;
    }
    for (Client::Buffer& buffer : c.buffers) {
        buffer.shm = platform::WaylandShmBuffer::Create(*c.shm, WL_SHM_FORMAT_XRGB8888, c.width,
                                                        c.height, c.width * 4, error);
        if (!buffer.shm) return false;
        wl_buffer_add_listener(buffer.shm->Buffer(), &kBufferListener, &buffer);
    }
    thread_ = std::thread([this] { Run(*client_); });
    return true;
}

void WaylandScene::Stop() {
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
    client_.reset();
}

std::optional<WaylandScene::Marker> WaylandScene::LastMarker() {
    std::lock_guard<std::mutex> hold(markerLock_);
    return marker_;
}

// Every call on the client's connection is made on this thread.
void WaylandScene::Run(Client& c) {
    std::mt19937 random(5);
    Clock::time_point nextMarker = Clock::now();
    std::uint32_t markerColour = 0;
    int colourIndex = 0;
    Rect block{0, c.height / 3, kBlockWidth, kBlockHeight};
    bool first = true;
    for (int step = 0; !stopping_.load(); ++step) {
        const Mode mode = mode_.load();
        std::vector<Rect> damage;
        if (first) damage.push_back({0, 0, c.width, c.height});
        if (mode == Mode::Moving) {
            damage.push_back(block);
            const int span = c.width - kBlockWidth;
            block.x = (step * 8) % (2 * span) < span ? (step * 8) % span : span - (step * 8) % span;
            damage.push_back(block);
        }
        bool newMarker = false;
        if (mode != Mode::Still && Clock::now() >= nextMarker) {
            colourIndex = colourIndex % 7 + 1;
            markerColour = (colourIndex & 1 ? 0xF80000u : 0u) | (colourIndex & 2 ? 0x00F800u : 0u) |
                           (colourIndex & 4 ? 0x0000F8u : 0u);
            damage.push_back({kMarkerX, kMarkerY, 16, 16});
            nextMarker = Clock::now() + std::chrono::milliseconds(50 + random() % 101);
            newMarker = true;
        }
        Client::Buffer* buffer = damage.empty() ? nullptr : c.FreeBuffer();
        if (buffer != nullptr) {
            // Each buffer is drawn whole; only the changed parts are damaged.
            c.Fill(*buffer, {0, 0, c.width, c.height}, kBackground);
            if (mode == Mode::Moving) c.Fill(*buffer, block, kBlock);
            c.Fill(*buffer, {kMarkerX, kMarkerY, 16, 16}, markerColour);
            wl_surface_attach(c.surface, buffer->shm->Buffer(), 0, 0);
            for (const Rect& rect : damage)
                wl_surface_damage_buffer(c.surface, rect.x, rect.y, rect.width, rect.height);
            wl_surface_commit(c.surface);
            buffer->busy = true;
            first = false;
            wl_display_flush(c.display);
            if (newMarker) {
                std::lock_guard<std::mutex> hold(markerLock_);
                marker_ = Marker{markerColour, Clock::now()};
            }
        }
        // Waits out the frame while answering the compositor (buffer releases, pings).
        const auto frameEnd = Clock::now() + std::chrono::milliseconds(kFrameMilliseconds);
        for (auto now = Clock::now(); now < frameEnd; now = Clock::now()) {
            while (wl_display_prepare_read(c.display) != 0) wl_display_dispatch_pending(c.display);
            wl_display_flush(c.display);
            pollfd descriptor{wl_display_get_fd(c.display), POLLIN, 0};
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(frameEnd - now).count());
            if (poll(&descriptor, 1, std::max(1, left)) > 0) {
                wl_display_read_events(c.display);
            } else {
                wl_display_cancel_read(c.display);
            }
            wl_display_dispatch_pending(c.display);
        }
    }
}

}  // namespace tessmirel::bench
