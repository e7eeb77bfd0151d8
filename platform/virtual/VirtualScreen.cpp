#include "platform/virtual/VirtualScreen.h"

#include <vector>

namespace tessmirel::platform {

namespace {

class VirtualBitmap final : public ScreenBitmap {
public:
    VirtualBitmap(const BitmapDescription& description)
        : description_(description), pixels_(description.sizeImage, 0) {}
    std::uint8_t* Pixels() override { return pixels_.data(); }
    const BitmapDescription& Description() const { return description_; }

private:
    BitmapDescription description_;
    std::vector<std::uint8_t> pixels_;
};

class VirtualScreenContext final : public ScreenContext {
public:
    explicit VirtualScreenContext(VirtualDevice& device) : device_(device) {}

    int QueryRawFrameBuffer(RawFrameBufferInfo& info) override { return Answer(info, false); }
    int ConfirmRawFrameBuffer(RawFrameBufferInfo& info) override { return Answer(info, true); }

    int Answer(RawFrameBufferInfo& info, bool present) {
        VirtualScreenSwitches switches = device_.Switches();
        if (!device_.AnswerRawQuery(present)) return 0;
        info.wFormat = switches.rawFormat;
        info.wBPP = 16;
        info.pFramePointer = device_.FrontBufferForDriver();
        info.cxStride = 2;
        info.cyStride = device_.Width() * 2;
        info.cxPixels = device_.Width();
        info.cyPixels = device_.Height();
        return 1;
    }

    int GetClipBox(ClipBox& box) override {
        VirtualScreenSwitches switches = device_.Switches();
        if (switches.noClipBox) return 0;
        box = {switches.clipLeft, switches.clipTop, device_.Width(), device_.Height()};
        return 1;
    }

    std::unique_ptr<ScreenBitmap> CreateBitmap(const BitmapDescription& description) override {
        if (device_.Switches().noBitmap) return nullptr;
        return std::make_unique<VirtualBitmap>(description);
    }

    void CopyScreen(ScreenBitmap& bitmap, std::int32_t width, std::int32_t height) override {
        auto& target = static_cast<VirtualBitmap&>(bitmap);
        const BitmapDescription& description = target.Description();
        std::vector<std::uint16_t> pixels = device_.Pixels();
        int rowLength = ((description.width * 24 + 31) & ~31) / 8;
        int rows = description.height < 0 ? -description.height : description.height;
        for (int y = 0; y < height && y < rows && y < device_.Height(); ++y) {
            int dibRow = description.height > 0 ? rows - 1 - y : y;
            std::uint8_t* out = target.Pixels() + static_cast<std::size_t>(dibRow) * rowLength;
            for (int x = 0; x < width && x < description.width && x < device_.Width(); ++x) {
                std::uint16_t p = pixels[static_cast<std::size_t>(y) * device_.Width() + x];
                std::uint8_t r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
                out[3 * x + 0] = static_cast<std::uint8_t>((b5 << 3) | (b5 >> 2));
                out[3 * x + 1] = static_cast<std::uint8_t>((g6 << 2) | (g6 >> 4));
                out[3 * x + 2] = static_cast<std::uint8_t>((r5 << 3) | (r5 >> 2));
            }
        }
    }

private:
    VirtualDevice& device_;
};

}  // namespace

std::unique_ptr<ScreenContext> VirtualScreen::GetScreenContext() {
    if (device_.Switches().noScreenContext) return nullptr;
    return std::make_unique<VirtualScreenContext>(device_);
}

}  // namespace tessmirel::platform
