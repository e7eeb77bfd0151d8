#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessmirel::platform {

// One input device created through uinput, destroyed with the object. Not synchronised; the
// owner serialises its events.
class UinputDevice {
public:
    struct Description {
        std::string name;
        std::vector<std::uint16_t> keys;  // KEY_* and BTN_* codes the device can send
        // Above 0: ABS_X and ABS_Y, one value per pixel of a screen this size
        // (PointerAxisRangeFor).
        std::int32_t screenWidth = 0;
        std::int32_t screenHeight = 0;
        bool wheel = false;               // REL_WHEEL and REL_HWHEEL
    };

    // Null, with `error` filled, when `path` does not open or refuses the device.
    static std::unique_ptr<UinputDevice> Create(const std::string& path,
                                                const Description& description,
                                                std::string& error);
    ~UinputDevice();
    UinputDevice(const UinputDevice&) = delete;
    UinputDevice& operator=(const UinputDevice&) = delete;

    // One event (EV_KEY, EV_ABS, ...); false when the write failed.
    bool Emit(std::uint16_t type, std::uint16_t code, std::int32_t value);
    // Ends a group of events with SYN_REPORT.
    bool Sync();
    // The kernel's name for the device ("input12"), empty when it will not say.
    std::string SystemName() const;

private:
    explicit UinputDevice(int descriptor) : descriptor_(descriptor) {}
    bool Setup(const Description& description, std::string& error);

    int descriptor_ = -1;
    bool created_ = false;
};

}  // namespace tessmirel::platform
