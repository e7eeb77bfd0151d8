#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/wayland/WaylandProxy.h"

namespace tessmirel::platform {

// One output the compositor announced, with what its events said. Lives as long as the
// connection (an output that goes away later keeps its entry).
struct WaylandOutput {
    WaylandProxy<wl_output> output;
    WaylandProxy<zxdg_output_v1> xdgOutput;
    std::string name;         // wl_output v4 name, else the xdg-output name; empty if neither
    std::int32_t width = 0;   // the current mode, in the panel's own orientation
    std::int32_t height = 0;
    std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
};

// A client connection to a Wayland compositor and the globals the screen and the input use.
// Not synchronised: its owner serialises every call (and every dispatch, which runs the
// listeners of every object made on it).
class WaylandConnection {
public:
    // Connects to `displayName` (empty: WAYLAND_DISPLAY, else "wayland-0") and learns its
    // globals and outputs. Null, with `error` saying why, when no compositor answers.
    static std::unique_ptr<WaylandConnection> Open(const std::string& displayName,
                                                   std::string& error);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* Display() const { return display_.get(); }
    // What the connection is to, for messages: the name or path it was opened with.
    const std::string& DisplayName() const { return displayName_; }

    wl_shm* Shm() const { return shm_.get(); }
    wl_seat* Seat() const { return seat_.get(); }
    zwlr_screencopy_manager_v1* Screencopy() const { return screencopy_.get(); }
    std::uint32_t ScreencopyVersion() const { return screencopyVersion_; }
    zwp_virtual_keyboard_manager_v1* VirtualKeyboards() const { return keyboards_.get(); }
    zwlr_virtual_pointer_manager_v1* VirtualPointers() const { return pointers_.get(); }
    std::uint32_t VirtualPointerVersion() const { return pointersVersion_; }

    // The output called `name`, or the first one announced when `name` is empty; null when
    // there is no such output.
    const WaylandOutput* FindOutput(const std::string& name) const;
    // The outputs' names in the order announced, for messages ("HEADLESS-1, HDMI-A-1").
    std::string OutputNames() const;

    // Sends what is queued and runs the listeners of whatever events arrive, waiting up to
    // `timeoutMilliseconds` (0: not at all) for the first of them. False once the connection
    // has failed (a protocol error or a compositor that went away).
    bool Dispatch(int timeoutMilliseconds);
    // Sends what is queued and waits (bounded) until the compositor has answered all of it.
    bool Roundtrip();
    // Why the connection failed, for messages.
    std::string FailureText() const;

private:
    struct DisplayCloser {
        void operator()(wl_display* display) const { wl_display_disconnect(display); }
    };

    WaylandConnection() = default;
    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    void AddOutput(std::uint32_t name, std::uint32_t version);
    void DescribeOutputs();

    std::unique_ptr<wl_display, DisplayCloser> display_;
    std::string displayName_;
    WaylandProxy<wl_registry> registry_;
    WaylandProxy<wl_shm> shm_;
    WaylandProxy<wl_seat> seat_;
    WaylandProxy<zwlr_screencopy_manager_v1> screencopy_;
    std::uint32_t screencopyVersion_ = 0;
    WaylandProxy<zwp_virtual_keyboard_manager_v1> keyboards_;
    WaylandProxy<zwlr_virtual_pointer_manager_v1> pointers_;
    std::uint32_t pointersVersion_ = 0;
    WaylandProxy<zxdg_output_manager_v1> xdgOutputs_;
    // Declared last: each output's listener points at its entry.
    std::vector<std::unique_ptr<WaylandOutput>> outputs_;
};

}  // namespace tessmirel::platform
