#include "platform/linux/wayland/WaylandConnection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace tessmirel::platform {

namespace {

// The newest version of each interface this code speaks; a compositor's newer ones are bound
// at these, older ones as offered.
constexpr std::uint32_t kOutputVersion = 4;        // the name event
constexpr std::uint32_t kScreencopyVersion = 3;    // buffer_done
constexpr std::uint32_t kVirtualPointerVersion = 2;  // a pointer bound to one output
constexpr std::uint32_t kXdgOutputVersion = 3;
// A compositor that does not answer a round trip within this time is taken as gone.
constexpr int kRoundtripMilliseconds = 5000;

template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
        std::uint32_t offered, std::uint32_t newest) {
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, newest)));
}

void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
            std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* output = static_cast<WaylandOutput*>(data);
    output->width = width;
    output->height = height;
}

void OnOutputDone(void*, wl_output*) {}
void OnScale(void*, wl_output*, std::int32_t) {}

void OnName(void* data, wl_output*, const char* name) {
    static_cast<WaylandOutput*>(data)->name = name;
}

void OnDescription(void*, wl_output*, const char*) {}

// Of the geometry only the transform matters: it turns the panel's mode into the layout's.
void OnGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t, std::int32_t, const char*, const char*,
                         std::int32_t transform) {
    static_cast<WaylandOutput*>(data)->transform = transform;
}

const wl_output_listener kOutputListener = {OnGeometry, OnMode, OnOutputDone, OnScale,
                                            OnName, OnDescription};

void OnXdgPosition(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void OnXdgSize(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void OnXdgDone(void*, zxdg_output_v1*) {}
void OnXdgName(void* data, zxdg_output_v1*, const char* name) {
    // wl_output's own name wins where both are given; they agree on wlroots.
    auto* output = static_cast<WaylandOutput*>(data);
    if (output->name.empty()) output->name = name;
}
void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {OnXdgPosition, OnXdgSize, OnXdgDone,
                                                    OnXdgName, OnXdgDescription};

}  // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::Open(const std::string& displayName,
                                                           std::string& error) {
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection());
    const char* variable = std::getenv("WAYLAND_DISPLAY");
    connection->displayName_ = !displayName.empty() ? displayName
                               : variable != nullptr && *variable != '\0'
                                   ? std::string(variable)
                                   : std::string("wayland-0");
    connection->display_.reset(wl_display_connect(connection->displayName_.c_str()));
    if (!connection->display_) {
        error = "cannot connect to the Wayland compositor \"" + connection->displayName_ +
                "\": " + std::strerror(errno);
        return nullptr;
    }
    connection->registry_.reset(wl_display_get_registry(connection->display_.get()));
    static const wl_registry_listener listener = {&WaylandConnection::OnGlobal,
                                                  &WaylandConnection::OnGlobalRemove};
    wl_registry_add_listener(connection->registry_.get(), &listener, connection.get());
    // The first round trip announces the globals; the second, the outputs' own events.
    if (!connection->Roundtrip()) {
        error = "the Wayland compositor \"" + connection->displayName_ +
                "\" did not answer: " + connection->FailureText();
        return nullptr;
    }
    connection->DescribeOutputs();
    if (!connection->Roundtrip()) {
        error = "the Wayland compositor \"" + connection->displayName_ +
                "\" did not describe its outputs: " + connection->FailureText();
        return nullptr;
    }
    return connection;
}

WaylandConnection::~WaylandConnection() = default;

void WaylandConnection::OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                                 const char* interface, std::uint32_t version) {
    auto* self = static_cast<WaylandConnection*>(data);
    const std::string kind = interface;
    if (kind == wl_shm_interface.name && !self->shm_) {
        self->shm_.reset(Bind<wl_shm>(registry, name, wl_shm_interface, version, 1));
    } else if (kind == wl_seat_interface.name && !self->seat_) {
        self->seat_.reset(Bind<wl_seat>(registry, name, wl_seat_interface, version, 1));
    } else if (kind == wl_output_interface.name) {
        self->AddOutput(name, version);
    } else if (kind == zwlr_screencopy_manager_v1_interface.name && !self->screencopy_) {
        self->screencopyVersion_ = std::min(version, kScreencopyVersion);
        self->screencopy_.reset(Bind<zwlr_screencopy_manager_v1>(
            registry, name, zwlr_screencopy_manager_v1_interface, version, kScreencopyVersion));
    } else if (kind == zwp_virtual_keyboard_manager_v1_interface.name && !self->keyboards_) {
        self->keyboards_.reset(Bind<zwp_virtual_keyboard_manager_v1>(
            registry, name, zwp_virtual_keyboard_manager_v1_interface, version, 1));
    } else if (kind == zwlr_virtual_pointer_manager_v1_interface.name && !self->pointers_) {
        self->pointersVersion_ = std::min(version, kVirtualPointerVersion);
        self->pointers_.reset(Bind<zwlr_virtual_pointer_manager_v1>(
            registry, name, zwlr_virtual_pointer_manager_v1_interface, version,
            kVirtualPointerVersion));
    } else if (kind == zxdg_output_manager_v1_interface.name && !self->xdgOutputs_) {
        self->xdgOutputs_.reset(Bind<zxdg_output_manager_v1>(
            registry, name, zxdg_output_manager_v1_interface, version, kXdgOutputVersion));
    }
}

// An output unplugged later keeps its entry; a copy from it then fails, as a copy of a screen
// that is gone should.
void WaylandConnection::OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

void WaylandConnection::AddOutput(std::uint32_t name, std::uint32_t version) {
    auto output = std::make_unique<WaylandOutput>();
    output->output.reset(
        Bind<wl_output>(registry_.get(), name, wl_output_interface, version, kOutputVersion));
    wl_output_add_listener(output->output.get(), &kOutputListener, output.get());
    outputs_.push_back(std::move(output));
}

// Older compositors name their outputs only through xdg-output.
void WaylandConnection::DescribeOutputs() {
    if (!xdgOutputs_) return;
    for (const auto& output : outputs_) {
        output->xdgOutput.reset(
            zxdg_output_manager_v1_get_xdg_output(xdgOutputs_.get(), output->output.get()));
        zxdg_output_v1_add_listener(output->xdgOutput.get(), &kXdgOutputListener, output.get());
    }
}

const WaylandOutput* WaylandConnection::FindOutput(const std::string& name) const {
    for (const auto& output : outputs_)
        if (name.empty() || output->name == name) return output.get();
    return nullptr;
}

std::string WaylandConnection::OutputNames() const {
    std::string names;
    for (const auto& output : outputs_) {
        if (!names.empty()) names += ", ";
        names += output->name.empty() ? "(unnamed)" : output->name;
    }
    return names.empty() ? "none" : names;
}

bool WaylandConnection::Dispatch(int timeoutMilliseconds) {
    wl_display* display = display_.get();
    // Events already read for this queue are run first; prepare_read refuses until they are.
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) return false;
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
    }
    pollfd descriptor{wl_display_get_fd(display), POLLIN, 0};
    const int ready = poll(&descriptor, 1, timeoutMilliseconds);
    if (ready <= 0) {
        wl_display_cancel_read(display);
        return ready == 0 || errno == EINTR;
    }
    if (wl_display_read_events(display) < 0) return false;
    return wl_display_dispatch_pending(display) >= 0;
}

bool WaylandConnection::Roundtrip() {
    wl_display* display = display_.get();
    bool answered = false;
    static const wl_callback_listener listener = {
        [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
    WaylandProxy<wl_callback> sync(wl_display_sync(display));
    if (!sync) return false;
    wl_callback_add_listener(sync.get(), &listener, &answered);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoundtripMilliseconds);
    while (!answered) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (!Dispatch(static_cast<int>(left.count()))) return false;
    }
    return true;
}

std::string WaylandConnection::FailureText() const {
    const int code = wl_display_get_error(display_.get());
    if (code == 0) return "no answer in time";
    if (code == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t protocolCode =
            wl_display_get_protocol_error(display_.get(), &interface, &id);
        return std::string("protocol error ") + std::to_string(protocolCode) + " on " +
               (interface != nullptr ? interface->name : "an unknown object");
    }
    return std::strerror(code);
}

}  // namespace tessmirel::platform
