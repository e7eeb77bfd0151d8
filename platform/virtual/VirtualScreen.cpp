#include "platform/virtual/VirtualScreen.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace tessmirel::platform {

namespace {

std::size_t RowLength(std::int32_t width) {
    return ((static_cast<std::size_t>(width) * 24 + 31) & ~std::size_t{31}) / 8;
}

// The bitmap's memory holds every row its description names, whatever sizeImage says, so a
// copy that follows the description never writes past it.
class VirtualBitmap final : public ScreenBitmap {
public:
    explicit VirtualBitmap(const BitmapDescription& description) : description_(description) {}

    bool Allocate() {
        if (description_.width <= 0 || description_.height == 0) return false;
        const std::size_t rows = static_cast<std::size_t>(std::abs(
            static_cast<long long>(description_.height)));
        try {
            pixels_.assign(std::max<std::size_t>(description_.sizeImage,
                                                 RowLength(description_.width) * rows),
                           0);
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
        return true;
    }

    std::uint8_t* Pixels() override { return pixels_.data(); }
    const BitmapDescription& Description() const { return description_; }

private:
    BitmapDescription description_;
    std::vector<std::uint8_t> pixels_;
};

// Writes the screen's pixels (RGB565, top row first) into a 24-bit bitmap as blue, green, red,
// bottom row first when the description's height is positive. Each 5- or 6-bit channel is
// widened by repeating its high bits, so that dropping the low bits gives the pixel back.
void WriteBitmap(const std::uint16_t* screen, int screenWidth, int screenHeight,
                 VirtualBitmap& target, std::int32_t width, std::int32_t height) {
    const BitmapDescription& description = target.Description();
    const int rows = static_cast<int>(std::abs(static_cast<long long>(description.height)));
    const std::size_t rowLength = RowLength(description.width);
    const int copyRows = std::min({height, rows, screenHeight});
    const int copyColumns = std::min({width, description.width, screenWidth});
    for (int y = 0; y < copyRows; ++y) {
        const int dibRow = description.height > 0 ? rows - 1 - y : y;
        std::uint8_t* out = target.Pixels() + static_cast<std::size_t>(dibRow) * rowLength;
        const std::uint16_t* in = screen + static_cast<std::size_t>(y) * screenWidth;
        for (int x = 0; x < copyColumns; ++x) {
            const std::uint16_t p = in[x];
            const unsigned r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
            out[3 * x + 0] = static_cast<std::uint8_t>((b5 << 3) | (b5 >> 2));
            out[3 * x + 1] = static_cast<std::uint8_t>((g6 << 2) | (g6 >> 4));
            out[3 * x + 2] = static_cast<std::uint8_t>((r5 << 3) | (r5 >> 2));
        }
    }
}

class VirtualScreenContext final : public ScreenContext {
public:
    explicit VirtualScreenContext(VirtualDevice& device) : device_(device) {}

    int QueryRawFrameBuffer(RawFrameBufferInfo& info) override {
        return device_.AnswerRawQuery(info, false);
    }

    int ConfirmRawFrameBuffer(RawFrameBufferInfo& info) override {
        return device_.AnswerRawQuery(info, true);
    }

    int GetClipBox(ClipBox& box) override {
        VirtualScreenSwitches switches = device_.Switches();
        if (switches.noClipBox) return 0;
        box = {switches.clipLeft, switches.clipTop,
               switches.clipRight.value_or(device_.Width()),
               switches.clipBottom.value_or(device_.Height())};
        return 1;
    }

    std::unique_ptr<ScreenBitmap> CreateBitmap(const BitmapDescription& description) override {
        if (device_.Switches().noBitmap) return nullptr;
        auto bitmap = std::make_unique<VirtualBitmap>(description);
        if (!bitmap->Allocate()) return nullptr;
        return bitmap;
    }

    void CopyScreen(ScreenBitmap& bitmap, std::int32_t width, std::int32_t height) override {
        auto& target = static_cast<VirtualBitmap&>(bitmap);
        const int screenWidth = device_.Width();
        const int screenHeight = device_.Height();
        device_.ReadScreen([&](const std::uint16_t* screen) {
            WriteBitmap(screen, screenWidth, screenHeight, target, width, height);
        });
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
