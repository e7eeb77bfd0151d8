#include "platform/linux/wayland/WaylandScreenCopy.h"

#include <chrono>

#include "platform/linux/wayland/WaylandPixelLayout.h"

namespace tessmirel::platform {

namespace {

// How long a first copy, or the compositor's offer of a buffer, may take before the capture
// counts as failed: an idle compositor still answers a first copy within a frame or two.
constexpr int kFirstFrameMilliseconds = 3000;
constexpr int kOfferMilliseconds = 1000;
// How long a plain copy after a change may take: a frame or two of a compositor at work.
constexpr int kFreshMilliseconds = 100;

// The cursor is left out, as the X11 screen's copy leaves it out: viewers draw their own.
constexpr std::int32_t kOverlayCursor = 0;

struct ProbeState {
    WaylandFrameOffer offer;
    bool offered = false;
    bool done = false;
    bool failed = false;
};

const zwlr_screencopy_frame_v1_listener kProbeListener = {
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
       std::uint32_t height, std::uint32_t stride) {
        auto* state = static_cast<ProbeState*>(data);
        state->offer = {format, static_cast<std::int32_t>(width),
                        static_cast<std::int32_t>(height), static_cast<std::int32_t>(stride)};
        state->offered = true;
    },
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t) {},
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<ProbeState*>(data)->failed = true; },
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
       std::uint32_t) {},
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<ProbeState*>(data)->done = true; },
};

}  // namespace

const zwlr_screencopy_frame_v1_listener WaylandScreenCopy::kListener = {
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
       std::uint32_t height, std::uint32_t stride) {
        auto* self = static_cast<WaylandScreenCopy*>(data);
        self->offer_ = {format, static_cast<std::int32_t>(width),
                        static_cast<std::int32_t>(height), static_cast<std::int32_t>(stride)};
        self->offered_ = true;
        // Before version 3 the offer is complete with this one event.
        if (self->connection_.ScreencopyVersion() < 3) self->OnOffered();
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
        static_cast<WaylandScreenCopy*>(data)->pendingInverted_ =
            (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
        static_cast<WaylandScreenCopy*>(data)->state_ = FrameState::Ready;
    },
    [](void* data, zwlr_screencopy_frame_v1*) {
        static_cast<WaylandScreenCopy*>(data)->state_ = FrameState::Failed;
    },
    // The damaged rectangles are not kept: the source's own comparison finds the changed tiles
    // within the copy, and the compositor's answer itself already says that something changed.
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
       std::uint32_t) {},
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, zwlr_screencopy_frame_v1*) {
        static_cast<WaylandScreenCopy*>(data)->OnOffered();
    },
};

WaylandScreenCopy::WaylandScreenCopy(WaylandConnection& connection, std::mutex& connectionLock,
                                     wl_output& output)
    : connection_(connection), connectionLock_(connectionLock), output_(output) {}

WaylandScreenCopy::~WaylandScreenCopy() {
    std::lock_guard<std::mutex> hold(connectionLock_);
    frame_.reset();
    pending_.reset();
    shown_.reset();
    // The destroy requests go out now rather than with some later call.
    wl_display_flush(connection_.Display());
}

bool WaylandScreenCopy::Probe(WaylandConnection& connection, wl_output& output,
                              WaylandFrameOffer& offer, std::string& error) {
    ProbeState state;
    WaylandProxy<zwlr_screencopy_frame_v1> frame(
        zwlr_screencopy_manager_v1_capture_output(connection.Screencopy(), kOverlayCursor,
                                                  &output));
    zwlr_screencopy_frame_v1_add_listener(frame.get(), &kProbeListener, &state);
    const bool complete = connection.ScreencopyVersion() >= 3;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kFirstFrameMilliseconds);
    while (!state.failed && !(complete ? state.done : state.offered)) {
        if (std::chrono::steady_clock::now() >= deadline || !connection.Dispatch(100)) {
            error =
                "the compositor did not offer a screen copy buffer: " + connection.FailureText();
            return false;
        }
    }
    if (state.failed || !state.offered) {
        error = "the compositor refused to copy the output into shared memory";
        return false;
    }
    offer = state.offer;
    return true;
}

bool WaylandScreenCopy::StartFrame(bool withDamage) {
    withDamage_ = withDamage && connection_.ScreencopyVersion() >= 2;
    frame_.reset(zwlr_screencopy_manager_v1_capture_output(connection_.Screencopy(),
                                                           kOverlayCursor, &output_));
    if (!frame_) return false;
    offered_ = false;
    pendingInverted_ = false;
    state_ = FrameState::Asked;
    zwlr_screencopy_frame_v1_add_listener(frame_.get(), &kListener, this);
    return true;
}

// The buffer offer is complete: copy into the buffer that is not handed out, made anew when the
// offer changed (a mode change), with damage where the compositor can wait for it.
void WaylandScreenCopy::OnOffered() {
    if (state_ != FrameState::Asked) return;
    ScreenImage layout;
    if (!offered_ || !DescribeShmFormat(offer_.format, layout)) {
        state_ = FrameState::Failed;
        return;
    }
    if (!pending_ || !pending_->Fits(offer_.format, offer_.width, offer_.height, offer_.stride)) {
        std::string ignored;
        pending_ = WaylandShmBuffer::Create(*connection_.Shm(), offer_.format, offer_.width,
                                            offer_.height, offer_.stride, ignored);
        if (!pending_) {
            state_ = FrameState::Failed;
            return;
        }
    }
    if (withDamage_)
        zwlr_screencopy_frame_v1_copy_with_damage(frame_.get(), pending_->Buffer());
    else
        zwlr_screencopy_frame_v1_copy(frame_.get(), pending_->Buffer());
    // Sent now: left queued, the request would wait for the next pass's dispatch, and every copy
    // would arrive a pass late, showing the screen as it was then.
    wl_display_flush(connection_.Display());
    state_ = FrameState::Copying;
}

// Dispatches while the frame stays in `state`, up to `milliseconds`; false when the connection
// failed.
bool WaylandScreenCopy::WaitWhile(FrameState state, int milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!connection_.Dispatch(static_cast<int>(std::max<long long>(0, left.count()))))
            return false;
    } while (state_ == state && std::chrono::steady_clock::now() < deadline);
    return true;
}

bool WaylandScreenCopy::Capture(ScreenImage& image) {
    std::lock_guard<std::mutex> hold(connectionLock_);
    if (state_ == FrameState::None && !StartFrame(true)) return false;
    // The offer comes at once; waiting for it here lets the copy be asked for in this pass.
    if (state_ == FrameState::Asked && !WaitWhile(FrameState::Asked, kOfferMilliseconds))
        return false;
    const bool first = !shown_;
    if (state_ == FrameState::Copying) {
        // Only the first frame is waited for, and only once: an output that never draws (one
        // switched off) must not hold up every pass. After it, no answer means no change.
        const bool wait = first && !waitedForFirst_;
        waitedForFirst_ = true;
        if (!WaitWhile(FrameState::Copying, wait ? kFirstFrameMilliseconds : 0)) return false;
    }
    if (state_ == FrameState::Failed) {
        frame_.reset();
        state_ = FrameState::None;
        return false;
    }
    if (state_ == FrameState::Ready) {
        TakeReady();
        // The damaged copy was made when the output changed, which may be most of a pass ago
        // and, on a busy screen, several changes back: a plain copy now shows the output as it
        // is, at the cost of one compositor frame. Should it not come in time, the damaged copy
        // serves.
        if (!first && StartFrame(false) && WaitWhile(FrameState::Asked, kOfferMilliseconds) &&
            WaitWhile(FrameState::Copying, kFreshMilliseconds) && state_ == FrameState::Ready) {
            TakeReady();
        } else {
            frame_.reset();
            state_ = FrameState::None;
        }
        // The next copy is asked for at once, so that the compositor fills it as soon as the
        // output changes and the next pass finds it ready.
        if (StartFrame(true)) WaitWhile(FrameState::Asked, kOfferMilliseconds);
    }
    return Describe(image);
}

void WaylandScreenCopy::TakeReady() {
    ++framesCopied_;
    std::swap(shown_, pending_);
    shownInverted_ = pendingInverted_;
    frame_.reset();
    state_ = FrameState::None;
}

bool WaylandScreenCopy::Describe(ScreenImage& image) const {
    if (!shown_ || !DescribeShmFormat(shown_->Format(), image)) return false;
    const std::ptrdiff_t stride = shown_->Stride();
    // A copy flagged y-inverted holds the bottom row first.
    image.pixels = shownInverted_ ? shown_->Pixels() + stride * (shown_->Height() - 1)
                                  : shown_->Pixels();
    image.rowStride = shownInverted_ ? -stride : stride;
    image.width = shown_->Width();
    image.height = shown_->Height();
    return true;
}

}  // namespace tessmirel::platform
