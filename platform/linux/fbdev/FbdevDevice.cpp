#include "platform/linux/fbdev/FbdevDevice.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace tessmirel::platform {

namespace {

FbChannel ChannelOf(const fb_bitfield& field) { return FbChannel{field.offset, field.length}; }

bool ReadScreenInfo(int descriptor, FbGeometry& geometry) {
    fb_var_screeninfo variable{};
    fb_fix_screeninfo fixed{};
    if (ioctl(descriptor, FBIOGET_VSCREENINFO, &variable) != 0) return false;
    if (ioctl(descriptor, FBIOGET_FSCREENINFO, &fixed) != 0) return false;
    geometry.xres = variable.xres;
    geometry.yres = variable.yres;
    geometry.xresVirtual = variable.xres_virtual;
    geometry.yresVirtual = variable.yres_virtual;
    geometry.xoffset = variable.xoffset;
    geometry.yoffset = variable.yoffset;
    geometry.bitsPerPixel = variable.bits_per_pixel;
    geometry.grayscale = variable.grayscale;
    geometry.nonstd = variable.nonstd;
    geometry.red = ChannelOf(variable.red);
    geometry.green = ChannelOf(variable.green);
    geometry.blue = ChannelOf(variable.blue);
    geometry.type = fixed.type;
    geometry.visual = fixed.visual;
    geometry.lineLength = fixed.line_length;
    geometry.memoryLength = fixed.smem_len;
    return true;
}

}  // namespace

std::unique_ptr<FbdevDevice> FbdevDevice::Open(const std::string& path, std::string& error) {
    FileDescriptor descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor.IsOpen()) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    FbGeometry geometry;
    if (!ReadScreenInfo(descriptor.Get(), geometry)) {
        error = path + ": not a framebuffer device (" + std::strerror(errno) + ")";
        return nullptr;
    }
    std::optional<MemoryMapping> mapping =
        MemoryMapping::MapReadOnly(descriptor.Get(), geometry.memoryLength);
    if (!mapping) {
        error = path + ": cannot map " + std::to_string(geometry.memoryLength) +
                " bytes of display memory (" + std::strerror(errno) + ")";
        return nullptr;
    }
    return std::unique_ptr<FbdevDevice>(
        new FbdevDevice(std::move(descriptor), std::move(*mapping)));
}

bool FbdevDevice::ReadGeometry(FbGeometry& geometry) {
    return ReadScreenInfo(descriptor_.Get(), geometry);
}

}  // namespace tessmirel::platform
