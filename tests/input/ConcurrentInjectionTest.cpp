// Several viewers typing into one device at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/VirtualKeys.h"
#include "platform/virtual/VirtualDevice.h"
#include "platform/virtual/VirtualInput.h"
#include "rfb/KeyInjector.h"

namespace tessmirel {
namespace {

// Two viewers type at once: with the shared input lock every character's seven events (three
// modifiers set, the key, three modifiers restored) stay together in the record.
TEST(VirtualInput, ConcurrentViewersKeepEachCharacterWhole) {
    platform::VirtualDevice device;
    platform::VirtualInput input(device);
    std::mutex inputLock;
    constexpr int kCharacters = 3000;
    std::latch start(2);
    auto typist = [&](std::uint32_t keysym) {
        KeyInjector injector(input, inputLock);
        start.arrive_and_wait();
        for (int i = 0; i < kCharacters; ++i) injector.InjectKey(keysym, 1);
    };
    std::thread capitals(typist, 'A');
    std::thread smalls(typist, 'b');
    capitals.join();
    smalls.join();

    std::vector<platform::RecordedInput> events = input.Events();
    ASSERT_EQ(events.size(), 2u * kCharacters * 7);
    for (std::size_t group = 0; group < events.size(); group += 7) {
        const std::uint8_t key = events[group + 3].virtualKey;
        ASSERT_TRUE(key == 'A' || key == 'B') << "group at " << group;
        // Only the capital presses Shift for itself.
        const std::uint32_t shiftFlags = key == 'A' ? 0 : platform::KEYEVENTF_KEYUP;
        ASSERT_EQ(events[group].virtualKey, platform::VK_SHIFT);
        ASSERT_EQ(events[group].flags, shiftFlags) << "group at " << group;
        ASSERT_EQ(events[group + 1].virtualKey, platform::VK_CONTROL);
        ASSERT_EQ(events[group + 2].virtualKey, platform::VK_MENU);
        ASSERT_EQ(events[group + 4].virtualKey, platform::VK_SHIFT);
        ASSERT_EQ(events[group + 4].flags, platform::KEYEVENTF_KEYUP);
    }
    const std::string typed = device.TypedText();
    EXPECT_EQ(std::count(typed.begin(), typed.end(), 'A'), kCharacters);
    EXPECT_EQ(std::count(typed.begin(), typed.end(), 'b'), kCharacters);
}

}  // namespace
}  // namespace tessmirel
