#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Screen.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/wayland/WaylandShmBuffer.h"

namespace tessmirel::platform {

// What the compositor asks a copy of an output to be made into.
struct WaylandFrameOffer {
    std::uint32_t format = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
};

// An output copied through wlr-screencopy into shared memory, handed out in the buffer's own
// form. Two buffers take turns: the one handed out stays untouched until the next Capture(),
// while the compositor copies into the other. A copy is always asked for with damage, so the
// compositor answers only once the output has changed: a capture that finds no answer yet hands
// back the previous image unchanged, at no cost beyond a look at the socket. A capture that finds
// the answer takes one plain copy more, waiting (bounded) for it, so that what it hands out is
// the output as it is now rather than as it was at the change. The first capture waits (bounded)
// for the compositor too.
//
// Every call into the connection, and so every listener, runs under `connectionLock`, which the
// screen shares between its copies; the copy must not outlive the connection.
class WaylandScreenCopy final : public NativeScreenCopy {
public:
    WaylandScreenCopy(WaylandConnection& connection, std::mutex& connectionLock,
                      wl_output& output);
    ~WaylandScreenCopy() override;
    WaylandScreenCopy(const WaylandScreenCopy&) = delete;
    WaylandScreenCopy& operator=(const WaylandScreenCopy&) = delete;

    bool Capture(ScreenImage& image) override;

    // Asks the compositor what a copy of `output` needs, without copying: false, with `error`
    // saying why, when it refuses or does not answer. The caller holds the connection's lock.
    static bool Probe(WaylandConnection& connection, wl_output& output, WaylandFrameOffer& offer,
                      std::string& error);

    // Frames the compositor has copied into this object's buffers (for tests and benchmarks).
    std::uint64_t FramesCopied() const { return framesCopied_; }

private:
    enum class FrameState { None, Asked, Copying, Ready, Failed };

    static const zwlr_screencopy_frame_v1_listener kListener;

    // Asks for the next frame; `withDamage`: copied only once the output has changed.
    bool StartFrame(bool withDamage);
    // The ready copy becomes the one handed out.
    void TakeReady();
    void OnOffered();
    bool WaitWhile(FrameState state, int milliseconds);
    bool Describe(ScreenImage& image) const;

    WaylandConnection& connection_;
    std::mutex& connectionLock_;
    wl_output& output_;
    WaylandProxy<zwlr_screencopy_frame_v1> frame_;
    FrameState state_ = FrameState::None;
    WaylandFrameOffer offer_;
    bool offered_ = false;
    bool pendingInverted_ = false;
    bool withDamage_ = true;
    std::unique_ptr<WaylandShmBuffer> shown_;    // what the last capture handed out
    std::unique_ptr<WaylandShmBuffer> pending_;  // what the compositor copies into
    bool shownInverted_ = false;
    bool waitedForFirst_ = false;
    std::uint64_t framesCopied_ = 0;
};

}  // namespace tessmirel::platform
