#include "platform/linux/uinput/UinputDevice.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/uinput/UinputPointerAxes.h"

namespace tessmirel::platform {

namespace {

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::unique_ptr<UinputDevice> UinputDevice::Create(const std::string& path,
                                                   const Description& description,
                                                   std::string& error) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        error = SystemError("cannot open " + path);
        return nullptr;
    }
    std::unique_ptr<UinputDevice> device(new UinputDevice(descriptor));
    if (!device->Setup(description, error)) return nullptr;
    return device;
}

bool UinputDevice::Setup(const Description& description, std::string& error) {
    if (ioctl(descriptor_, UI_SET_EVBIT, EV_KEY) < 0) {
        error = SystemError("uinput refuses key events");
        return false;
    }
    for (std::uint16_t key : description.keys) {
        if (ioctl(descriptor_, UI_SET_KEYBIT, static_cast<int>(key)) < 0) {
            error = SystemError("uinput refuses key " + std::to_string(key));
            return false;
        }
    }
    const bool absolutePointer = description.screenWidth > 0 && description.screenHeight > 0;
    if (absolutePointer) {
        if (ioctl(descriptor_, UI_SET_EVBIT, EV_ABS) < 0) {
            error = SystemError("uinput refuses absolute axes");
            return false;
        }
        for (int axis : {ABS_X, ABS_Y}) {
            const PointerAxisRange range = PointerAxisRangeFor(
                axis == ABS_X ? description.screenWidth : description.screenHeight);
            uinput_abs_setup setup{};
            setup.code = static_cast<std::uint16_t>(axis);
            setup.absinfo.minimum = range.minimum;
            setup.absinfo.maximum = range.maximum;
            if (ioctl(descriptor_, UI_SET_ABSBIT, axis) < 0 ||
                ioctl(descriptor_, UI_ABS_SETUP, &setup) < 0) {
                error = SystemError("uinput refuses an absolute axis");
                return false;
            }
        }
    }
    if (description.wheel) {
        if (ioctl(descriptor_, UI_SET_EVBIT, EV_REL) < 0 ||
            ioctl(descriptor_, UI_SET_RELBIT, REL_WHEEL) < 0 ||
            ioctl(descriptor_, UI_SET_RELBIT, REL_HWHEEL) < 0) {
            error = SystemError("uinput refuses a wheel");
            return false;
        }
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    setup.id.vendor = 0x1209;
    setup.id.product = absolutePointer ? 0x0002 : 0x0001;
    std::strncpy(setup.name, description.name.c_str(), UINPUT_MAX_NAME_SIZE - 1);
    if (ioctl(descriptor_, UI_DEV_SETUP, &setup) < 0 || ioctl(descriptor_, UI_DEV_CREATE) < 0) {
        error = SystemError("uinput cannot create \"" + description.name + "\"");
        return false;
    }
    created_ = true;
    return true;
}

UinputDevice::~UinputDevice() {
    if (created_) ioctl(descriptor_, UI_DEV_DESTROY);
    ::close(descriptor_);
}

bool UinputDevice::Emit(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    for (;;) {
        const ssize_t written = ::write(descriptor_, &event, sizeof event);
        if (written == static_cast<ssize_t>(sizeof event)) return true;
        if (written < 0 && errno == EINTR) continue;
        return false;
    }
}

bool UinputDevice::Sync() { return Emit(EV_SYN, SYN_REPORT, 0); }

std::string UinputDevice::SystemName() const {
    char name[64] = {};
    if (ioctl(descriptor_, UI_GET_SYSNAME(sizeof name - 1), name) < 0) return {};
    return name;
}

}  // namespace tessmirel::platform
