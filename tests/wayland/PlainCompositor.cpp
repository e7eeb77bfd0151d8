#include "tests/wayland/PlainCompositor.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <wayland-server.h>

#include "wlr-screencopy-unstable-v1-server-protocol.h"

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

constexpr int kDamagePollMilliseconds = 5;

}  // namespace

struct PlainCompositor::Frame {
    PlainCompositor* compositor = nullptr;
    wl_resource* resource = nullptr;
    wl_resource* buffer = nullptr;  // while waiting for damage
};

namespace {

void DestroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

const struct zwlr_screencopy_frame_v1_interface kFrameRequests = {
    [](wl_client*, wl_resource* resource, wl_resource* buffer) {
        auto* frame = static_cast<PlainCompositor::Frame*>(wl_resource_get_user_data(resource));
        frame->compositor->OnCopy(*frame, buffer, false);
    },
    DestroyResource,
    [](wl_client*, wl_resource* resource, wl_resource* buffer) {
        auto* frame = static_cast<PlainCompositor::Frame*>(wl_resource_get_user_data(resource));
        frame->compositor->OnCopy(*frame, buffer, true);
    }};

void FrameGone(wl_resource* resource) {
    auto* frame = static_cast<PlainCompositor::Frame*>(wl_resource_get_user_data(resource));
    auto& waiting = frame->compositor->waiting;
    waiting.erase(std::remove(waiting.begin(), waiting.end(), frame), waiting.end());
    delete frame;
}

int BytesPerPixel() { return 2; }

const struct zwlr_screencopy_manager_v1_interface kManagerRequests = {
    [](wl_client* client, wl_resource* manager, std::uint32_t id, std::int32_t, wl_resource*) {
        auto* compositor = static_cast<PlainCompositor*>(wl_resource_get_user_data(manager));
        wl_resource* resource = wl_resource_create(client, &zwlr_screencopy_frame_v1_interface,
                                                   wl_resource_get_version(manager), id);
        if (resource == nullptr) return;
        auto* frame = new PlainCompositor::Frame{compositor, resource, nullptr};
        wl_resource_set_implementation(resource, &kFrameRequests, frame, FrameGone);
        const PlainCompositor::ScreenCopy& copy = *compositor->screenCopy;
        zwlr_screencopy_frame_v1_send_buffer(resource, copy.format, copy.width, copy.height,
                                             copy.width * BytesPerPixel());
        if (wl_resource_get_version(resource) >= 3)
            zwlr_screencopy_frame_v1_send_buffer_done(resource);
    },
    [](wl_client*, wl_resource*, std::uint32_t, std::int32_t, wl_resource*, std::int32_t,
       std::int32_t, std::int32_t, std::int32_t) {},
    DestroyResource};

void BindScreencopy(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* manager = wl_resource_create(client, &zwlr_screencopy_manager_v1_interface,
                                              static_cast<int>(version), id);
    if (manager != nullptr)
        wl_resource_set_implementation(manager, &kManagerRequests, data, nullptr);
}

int PollDamage(void* data) {
    static_cast<PlainCompositor*>(data)->CompleteDamaged();
    return 0;
}

}  // namespace

void PlainCompositor::Fill(wl_resource* buffer, int generation) {
    wl_shm_buffer* shm = wl_shm_buffer_get(buffer);
    if (shm == nullptr) return;
    wl_shm_buffer_begin_access(shm);
    auto* data = static_cast<std::uint8_t*>(wl_shm_buffer_get_data(shm));
    const int height = wl_shm_buffer_get_height(shm);
    const int width = wl_shm_buffer_get_width(shm);
    const int stride = wl_shm_buffer_get_stride(shm);
    for (int memoryRow = 0; memoryRow < height; ++memoryRow) {
        const int shownRow = screenCopy->yInvert ? height - 1 - memoryRow : memoryRow;
        const std::uint16_t value = RowValue(shownRow, generation);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* at = data + static_cast<std::ptrdiff_t>(memoryRow) * stride + x * 2;
            at[0] = static_cast<std::uint8_t>(value);
            at[1] = static_cast<std::uint8_t>(value >> 8);
        }
    }
    wl_shm_buffer_end_access(shm);
}

void PlainCompositor::OnCopy(Frame& frame, wl_resource* buffer, bool withDamage) {
    copyRequests_.fetch_add(1);
    if (withDamage && !damaged_) {
        frame.buffer = buffer;
        waiting.push_back(&frame);
        return;
    }
    if (withDamage) damaged_ = false;
    Complete(frame, buffer, withDamage);
}

void PlainCompositor::Complete(Frame& frame, wl_resource* buffer, bool withDamage) {
    Fill(buffer, generation_.load());
    zwlr_screencopy_frame_v1_send_flags(
        frame.resource, screenCopy->yInvert ? ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT : 0);
    if (withDamage)
        zwlr_screencopy_frame_v1_send_damage(frame.resource, 0, 0,
                                             static_cast<std::uint32_t>(screenCopy->width),
                                             static_cast<std::uint32_t>(screenCopy->height));
    zwlr_screencopy_frame_v1_send_ready(frame.resource, 0, 0, 0);
}

// A changed generation is damage: every copy waiting for it completes with the new content.
void PlainCompositor::CompleteDamaged() {
    const int generation = generation_.load();
    if (generation != completedGeneration_) {
        completedGeneration_ = generation;
        damaged_ = waiting.empty();
        std::vector<Frame*> ready;
        ready.swap(waiting);
        for (Frame* frame : ready) Complete(*frame, frame->buffer, true);
    }
    wl_event_source_timer_update(damagePoll_, kDamagePollMilliseconds);
}

void PlainCompositor::DisplayDestroyer::operator()(wl_display* display) const {
    wl_display_destroy_clients(display);
    wl_display_destroy(display);
}

PlainCompositor::~PlainCompositor() {
    if (display_) wl_display_terminate(display_.get());
    if (thread_.joinable()) thread_.join();
    // The event loop does not free the sources added to it.
    if (damagePoll_ != nullptr) wl_event_source_remove(damagePoll_);
    display_.reset();
    if (!socket_.empty()) unlink(socket_.c_str());
}

bool PlainCompositor::Start(const std::string& directory, std::optional<ScreenCopy> copy) {
    screenCopy = copy;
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
    if (screenCopy) {
        wl_display_add_shm_format(display_.get(), screenCopy->format);
        wl_global_create(display_.get(), &zwlr_screencopy_manager_v1_interface, 3, this,
                         BindScreencopy);
        damagePoll_ = wl_event_loop_add_timer(wl_display_get_event_loop(display_.get()),
                                              PollDamage, this);
        wl_event_source_timer_update(damagePoll_, kDamagePollMilliseconds);
    }
    wl_global_create(display_.get(), &wl_output_interface, 4, nullptr, BindOutput);
    wl_global_create(display_.get(), &wl_seat_interface, 5, nullptr, BindSeat);
    wl_display* display = display_.get();
    thread_ = std::thread([display] { wl_display_run(display); });
    return true;
}

}  // namespace tessmirel::test
