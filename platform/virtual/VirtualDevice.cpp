#include "platform/virtual/VirtualDevice.h"

#include <algorithm>

namespace tessmirel::platform {

VirtualDevice::VirtualDevice(int width, int height)
    : width_(width),
      height_(height),
      back_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0),
      front_(back_.size() * 2, 0) {}

void VirtualDevice::SetPixel(int x, int y, std::uint16_t rgb565) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::lock_guard<std::mutex> hold(deviceLock_);
    back_[static_cast<std::size_t>(y) * width_ + x] = rgb565;
}

std::uint16_t VirtualDevice::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    std::lock_guard<std::mutex> hold(deviceLock_);
    return back_[static_cast<std::size_t>(y) * width_ + x];
}

void VirtualDevice::FillRect(int x, int y, int width, int height, std::uint16_t rgb565) {
    std::lock_guard<std::mutex> hold(deviceLock_);
    int right = std::min(width_, x + width);
    int bottom = std::min(height_, y + height);
    for (int row = std::max(0, y); row < bottom; ++row)
        for (int column = std::max(0, x); column < right; ++column)
            back_[static_cast<std::size_t>(row) * width_ + column] = rgb565;
}

std::vector<std::uint16_t> VirtualDevice::Pixels() const {
    std::lock_guard<std::mutex> hold(deviceLock_);
    return back_;
}

VirtualScreenSwitches VirtualDevice::Switches() const {
    std::lock_guard<std::mutex> hold(deviceLock_);
    return switches_;
}

void VirtualDevice::SetSwitches(const VirtualScreenSwitches& switches) {
    std::lock_guard<std::mutex> hold(deviceLock_);
    switches_ = switches;
}

bool VirtualDevice::PresentForRawQuery() { return AnswerRawQuery(true); }

bool VirtualDevice::AnswerRawQuery(bool present) {
    std::lock_guard<std::mutex> hold(deviceLock_);
    if (switches_.noRawFrameBuffer) return false;
    if (switches_.rawAnswersLeft == 0) return false;
    if (switches_.rawAnswersLeft > 0) --switches_.rawAnswersLeft;
    if (present) {
        for (std::size_t i = 0; i < back_.size(); ++i) {
            front_[2 * i] = static_cast<std::uint8_t>(back_[i] & 0xFF);
            front_[2 * i + 1] = static_cast<std::uint8_t>(back_[i] >> 8);
        }
    }
    return true;
}

void VirtualDevice::Present() {
    std::lock_guard<std::mutex> hold(deviceLock_);
    for (std::size_t i = 0; i < back_.size(); ++i) {
        front_[2 * i] = static_cast<std::uint8_t>(back_[i] & 0xFF);
        front_[2 * i + 1] = static_cast<std::uint8_t>(back_[i] >> 8);
    }
}

void VirtualDevice::AppendTypedCharacter(char character) {
    std::lock_guard<std::mutex> hold(deviceLock_);
    typedText_ += character;
}

void VirtualDevice::EraseTypedCharacter() {
    std::lock_guard<std::mutex> hold(deviceLock_);
    if (!typedText_.empty()) typedText_.pop_back();
}

std::string VirtualDevice::TypedText() const {
    std::lock_guard<std::mutex> hold(deviceLock_);
    return typedText_;
}

void VirtualDevice::MovePointer(int x, int y) {
    std::lock_guard<std::mutex> hold(deviceLock_);
    pointerX_ = x;
    pointerY_ = y;
}

void VirtualDevice::SetButtons(bool left, bool right) {
    std::lock_guard<std::mutex> hold(deviceLock_);
    leftButton_ = left;
    rightButton_ = right;
}

}  // namespace tessmirel::platform
