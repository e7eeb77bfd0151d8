#include "platform/linux/wayland/WaylandScreen.h"

#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/wayland/WaylandPixelLayout.h"
#include "platform/linux/wayland/WaylandScreenCopy.h"

namespace tessmirel::platform {

namespace {

class WaylandScreenContext final : public ScreenContext {
public:
    explicit WaylandScreenContext(WaylandScreen& screen) : screen_(screen) {}

    int QueryRawFrameBuffer(RawFrameBufferInfo&) override { return 0; }
    int GetClipBox(ClipBox& box) override {
        box = ClipBox{0, 0, screen_.Width(), screen_.Height()};
        return 1;
    }
    // The copy is always a native one (CreateNativeCopy()), so no bitmap is ever made to copy
    // into; a caller that asks anyway is told there is none.
    std::unique_ptr<ScreenBitmap> CreateBitmap(const BitmapDescription&) override {
        return nullptr;
    }
    void CopyScreen(ScreenBitmap&, std::int32_t, std::int32_t) override {}
    std::unique_ptr<NativeScreenCopy> CreateNativeCopy() override { return screen_.CreateCopy(); }

private:
    WaylandScreen& screen_;
};

}  // namespace

WaylandScreen::WaylandScreen(std::unique_ptr<WaylandConnection> connection,
                             const WaylandOutput& output)
    : connection_(std::move(connection)), output_(output) {}

WaylandScreen::~WaylandScreen() = default;

std::unique_ptr<WaylandScreen> WaylandScreen::Open(const std::string& outputName,
                                                   std::string& error) {
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::Open({}, error);
    if (!connection) return nullptr;
    const std::string where = "the Wayland compositor \"" + connection->DisplayName() + "\"";
    if (connection->Screencopy() == nullptr) {
        error = where + " offers no screen copy (zwlr_screencopy_manager_v1); only wlroots "
                        "compositors such as sway, cage and labwc do";
        return nullptr;
    }
    if (connection->Shm() == nullptr) {
        error = where + " offers no shared memory (wl_shm)";
        return nullptr;
    }
    const WaylandOutput* output = connection->FindOutput(outputName);
    if (output == nullptr) {
        error = where + (outputName.empty() ? std::string(" has no output")
                                            : " has no output \"" + outputName + "\"") +
                " (outputs: " + connection->OutputNames() + ")";
        return nullptr;
    }
    WaylandFrameOffer offer;
    std::string failure;
    if (!WaylandScreenCopy::Probe(*connection, *output->output, offer, failure)) {
        error = where + ": " + failure;
        return nullptr;
    }
    ScreenImage layout;
    if (!DescribeShmFormat(offer.format, layout)) {
        error = where + " copies the output in a pixel format the frame cannot be made from (" +
                std::to_string(offer.format) + ")";
        return nullptr;
    }
    std::unique_ptr<WaylandScreen> screen(new WaylandScreen(std::move(connection), *output));
    screen->outputName_ = output->name.empty() ? "(unnamed)" : output->name;
    screen->format_ = offer.format;
    screen->width_ = offer.width;
    screen->height_ = offer.height;
    return screen;
}

std::unique_ptr<ScreenContext> WaylandScreen::GetScreenContext() {
    return std::make_unique<WaylandScreenContext>(*this);
}

std::unique_ptr<NativeScreenCopy> WaylandScreen::CreateCopy() {
    return std::make_unique<WaylandScreenCopy>(*connection_, connectionLock_, *output_.output);
}

const std::string& WaylandScreen::DisplayName() const { return connection_->DisplayName(); }
const char* WaylandScreen::FormatName() const { return ShmFormatName(format_); }
std::uint32_t WaylandScreen::ScreencopyVersion() const { return connection_->ScreencopyVersion(); }

}  // namespace tessmirel::platform
