#include "tests/wayland/PlainCompositor.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <wayland-server.h>

namespace tessmirel::test {

namespace {

void BindOutput(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* output =
        wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
    if (output == nullptr) return;
    wl_output_send_geometry(output, 0, 0, 160, 120, WL_OUTPUT_SUBPIXEL_UNKNOWN, "Test", "Plain",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    wl_output_send_mode(output, WL_OUTPUT_MODE_CURRENT, 640, 480, 60000);
    if (version >= 4) wl_output_send_name(output, "PLAIN-1");
    if (version >= 2) wl_output_send_done(output);
}

const struct wl_seat_interface kSeatRequests = {
    [](wl_client*, wl_resource*, std::uint32_t) {}, [](wl_client*, wl_resource*, std::uint32_t) {},
    [](wl_client*, wl_resource*, std::uint32_t) {},
    [](wl_client*, wl_resource* seat) { wl_resource_destroy(seat); }};

void BindSeat(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* seat =
        wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    if (seat == nullptr) return;
    wl_resource_set_implementation(seat, &kSeatRequests, nullptr, nullptr);
    wl_seat_send_capabilities(seat, 0);
}

}  // namespace

void PlainCompositor::DisplayDestroyer::operator()(wl_display* display) const {
    wl_display_destroy_clients(display);
    wl_display_destroy(display);
}

PlainCompositor::~PlainCompositor() {
    if (display_) wl_display_terminate(display_.get());
    if (thread_.joinable()) thread_.join();
    display_.reset();
    if (!socket_.empty()) unlink(socket_.c_str());
}

bool PlainCompositor::Start(const std::string& directory) {
    display_.reset(wl_display_create());
    if (!display_) return false;
    socket_ = directory + "plain-wayland";
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || socket_.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, socket_.c_str(), socket_.size() + 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 8) != 0 || wl_display_add_socket_fd(display_.get(), fd) != 0) {
        close(fd);
        return false;
    }
    wl_display_init_shm(display_.get());
    wl_global_create(display_.get(), &wl_output_interface, 4, nullptr, BindOutput);
    wl_global_create(display_.get(), &wl_seat_interface, 5, nullptr, BindSeat);
    wl_display* display = display_.get();
    thread_ = std::thread([display] { wl_display_run(display); });
    return true;
}

}  // namespace tessmirel::test
