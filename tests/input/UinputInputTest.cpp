// The uinput backend: where /dev/uinput can be opened, the events it creates are read back from
// the kernel's event nodes; everywhere, a device that cannot be opened is reported.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/uinput/UinputInput.h"
#include "rfb/KeyInjector.h"
#include "rfb/PointerInjection.h"

namespace tessmirel {
namespace {

TEST(UinputInputOpen, ReportsAPathThatDoesNotOpen) {
    std::string error;
    EXPECT_EQ(platform::UinputInput::Open("/nonexistent/uinput", 240, 320, error), nullptr);
    EXPECT_NE(error.find("/nonexistent/uinput"), std::string::npos) << error;
}

// The event node of a uinput device, from its name under /sys/devices/virtual/input.
std::string EventNode(const std::string& systemName) {
    const std::string directory = "/sys/devices/virtual/input/" + systemName;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.c_str()), closedir);
    if (!listing) return {};
    while (dirent* entry = readdir(listing.get())) {
        std::string name = entry->d_name;
        if (name.rfind("event", 0) == 0) return "/dev/input/" + name;
    }
    return {};
}

class EventReader {
public:
    explicit EventReader(const std::string& node)
        : descriptor_(node.empty() ? -1 : open(node.c_str(), O_RDONLY | O_NONBLOCK)) {}
    ~EventReader() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    bool IsOpen() const { return descriptor_ >= 0; }
    // The range the device declares for an absolute axis.
    input_absinfo Axis(unsigned axis) const {
        input_absinfo info{};
        if (ioctl(descriptor_, EVIOCGABS(axis), &info) < 0) ADD_FAILURE() << "EVIOCGABS " << axis;
        return info;
    }
    // Key, absolute and relative events until `count` have come or a second has passed.
    std::vector<input_event> Read(std::size_t count) {
        std::vector<input_event> events;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (events.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd wait{descriptor_, POLLIN, 0};
            if (poll(&wait, 1, 100) <= 0) continue;
            input_event event{};
            while (read(descriptor_, &event, sizeof event) == sizeof event)
                if (event.type == EV_KEY || event.type == EV_ABS || event.type == EV_REL)
                    events.push_back(event);
        }
        return events;
    }

private:
    int descriptor_;
};

TEST(UinputInput, KeysAndClicksReachTheEventNodes) {
    std::string error;
    auto input = platform::UinputInput::Open(platform::UinputInput::kDefaultPath, 240, 320, error);
    if (!input) GTEST_SKIP() << "uinput is not available here: " << error;
    EventReader keyboard(EventNode(input->KeyboardSystemName()));
    EventReader pointer(EventNode(input->PointerSystemName()));
    if (!keyboard.IsOpen() || !pointer.IsOpen()) GTEST_SKIP() << "no event nodes to read";

    std::mutex inputLock;
    KeyInjector injector(*input, inputLock);
    injector.InjectKey('A', 1);
    EXPECT_TRUE(input->GetAsyncKeyState('A') & 0x8000);
    injector.InjectKey('A', 0);
    EXPECT_FALSE(input->GetAsyncKeyState('A') & 0x8000);
    // Shift pressed, A pressed, Shift released; then the same around the release of A. The
    // releases of keys that were not down are dropped by the kernel.
    std::vector<input_event> keys = keyboard.Read(6);
    ASSERT_EQ(keys.size(), 6u);
    const int expected[6][2] = {{KEY_LEFTSHIFT, 1}, {KEY_A, 1}, {KEY_LEFTSHIFT, 0},
                                {KEY_LEFTSHIFT, 1}, {KEY_A, 0}, {KEY_LEFTSHIFT, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(keys[i].code, expected[i][0]) << "event " << i;
        EXPECT_EQ(keys[i].value, expected[i][1]) << "event " << i;
    }

    EXPECT_EQ(pointer.Axis(ABS_X).minimum, 0);
    EXPECT_EQ(pointer.Axis(ABS_X).maximum, 239);
    EXPECT_EQ(pointer.Axis(ABS_Y).minimum, 0);
    EXPECT_EQ(pointer.Axis(ABS_Y).maximum, 319);
    std::uint8_t lastButtonMask = 0;
    InjectPointer(*input, 1, 120, 160, 240, 320, lastButtonMask);
    std::vector<input_event> clicks = pointer.Read(3);
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[0].code, ABS_X);
    // The axes count the screen's pixels, so the pixel itself arrives.
    EXPECT_EQ(clicks[0].value, 120);
    EXPECT_EQ(clicks[1].code, ABS_Y);
    EXPECT_EQ(clicks[1].value, 160);
    EXPECT_EQ(clicks[2].code, BTN_LEFT);
    EXPECT_EQ(clicks[2].value, 1);
}

// The middle button and the wheel, as viewers send them (a press and a release per notch).
TEST(UinputInput, MiddleButtonAndWheelReachThePointerNode) {
    std::string error;
    auto input = platform::UinputInput::Open(platform::UinputInput::kDefaultPath, 240, 320, error);
    if (!input) GTEST_SKIP() << "uinput is not available here: " << error;
    EventReader pointer(EventNode(input->PointerSystemName()));
    if (!pointer.IsOpen()) GTEST_SKIP() << "no event node to read";

    std::uint8_t lastButtonMask = 0;
    for (std::uint8_t mask : {0x02, 0x00, 0x08, 0x00, 0x10, 0x00, 0x20, 0x00, 0x40, 0x00})
        InjectPointer(*input, mask, 10, 10, 240, 320, lastButtonMask);
    std::vector<std::pair<int, int>> seen;
    for (const input_event& event : pointer.Read(64))
        if (event.code == BTN_MIDDLE || event.type == EV_REL) seen.emplace_back(event.code, event.value);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{BTN_MIDDLE, 1},
                                                      {BTN_MIDDLE, 0},
                                                      {REL_WHEEL, 1},
                                                      {REL_WHEEL, -1},
                                                      {REL_HWHEEL, -1},
                                                      {REL_HWHEEL, 1}}));
}

}  // namespace
}  // namespace tessmirel
