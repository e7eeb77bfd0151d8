#pragma once

#include <wayland-client.h>

#include <memory>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace tessmirel::platform {

// Destroys a Wayland object this side owns (and, for an interface with a destructor request,
// tells the compositor), one overload per interface the backend makes.
struct WaylandDestroy {
    void operator()(wl_registry* p) const { wl_registry_destroy(p); }
    void operator()(wl_callback* p) const { wl_callback_destroy(p); }
    void operator()(wl_shm* p) const { wl_shm_destroy(p); }
    void operator()(wl_shm_pool* p) const { wl_shm_pool_destroy(p); }
    void operator()(wl_buffer* p) const { wl_buffer_destroy(p); }
    void operator()(wl_seat* p) const { wl_seat_destroy(p); }
    void operator()(wl_output* p) const { wl_output_destroy(p); }
    void operator()(zxdg_output_manager_v1* p) const { zxdg_output_manager_v1_destroy(p); }
    void operator()(zxdg_output_v1* p) const { zxdg_output_v1_destroy(p); }
    void operator()(zwlr_screencopy_manager_v1* p) const { zwlr_screencopy_manager_v1_destroy(p); }
    void operator()(zwlr_screencopy_frame_v1* p) const { zwlr_screencopy_frame_v1_destroy(p); }
    void operator()(zwp_virtual_keyboard_manager_v1* p) const {
        zwp_virtual_keyboard_manager_v1_destroy(p);
    }
    void operator()(zwp_virtual_keyboard_v1* p) const { zwp_virtual_keyboard_v1_destroy(p); }
    void operator()(zwlr_virtual_pointer_manager_v1* p) const {
        zwlr_virtual_pointer_manager_v1_destroy(p);
    }
    void operator()(zwlr_virtual_pointer_v1* p) const { zwlr_virtual_pointer_v1_destroy(p); }
};

// A Wayland object owned by its holder.
template <typename T>
using WaylandProxy = std::unique_ptr<T, WaylandDestroy>;

}  // namespace tessmirel::platform
