// The device path on a real kernel: run by tools/vm-test.sh against a guest that serves its
// /dev/fb0 with --screen fbdev --input uinput. Viewers on the host check that every frame is
// what was drawn into the frame buffer, in each viewer format and encoding, that changes and page
// flips reach a watching viewer, and that keys and the pointer arrive on the uinput devices
// exactly as sent. The guest's ports come from the environment (TESSMIREL_VM_RFB_PORT,
// TESSMIREL_VM_AGENT_PORT); TESSMIREL_VM_INPUT=1 adds the input checks and TESSMIREL_VM_FLIP=1
// requires a frame buffer that can flip pages.
#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/VncViewer.h"
#include "tests/vm/ExpectedViewerPixels.h"
#include "tests/vm/GuestAgent.h"

namespace tessmirel::test {
namespace {

// Bounds for a slow emulated machine; none of them is an assertion about speed.
constexpr int kFrameMilliseconds = 60000;
constexpr auto kEventsTime = std::chrono::seconds(60);

std::uint16_t PortFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? static_cast<std::uint16_t>(std::atoi(value)) : 0;
}

bool EnvironmentFlag(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::string(value) == "1";
}

// The frame buffer as the guest's driver reports it.
struct Screen {
    std::string driver;
    std::uint32_t width = 0, height = 0, virtualHeight = 0;
    std::uint32_t bitsPerPixel = 0, lineLength = 0, memoryLength = 0;
    ScreenChannels channels;
};

std::uint32_t Number(const std::map<std::string, std::string>& info, const std::string& key) {
    auto found = info.find(key);
    return found == info.end() ? 0 : static_cast<std::uint32_t>(std::stoul(found->second));
}

// A picture that tells every pixel apart from its neighbours in each channel, with solid blocks
// among the gradients so that Hextile's solid and coloured tiles both occur. `seed` makes the
// pictures of one run differ from each other everywhere.
DrawnPixel PatternAt(std::uint32_t x, std::uint32_t y, std::uint32_t seed, const Screen& screen) {
    const std::uint32_t block = x / 48 + (y / 40) * 17;
    std::uint32_t r, g, b;
    if ((block + seed) % 5 == 0) {
        r = block * 53 + seed * 91;
        g = block * 29 + seed * 47;
        b = block * 71 + seed * 13;
    } else {
        r = x * 3 + y + seed * 61;
        g = x + y * 5 + seed * 23;
        b = (x ^ y) * 7 + seed * 101;
    }
    return {r & screen.channels.red.Max(), g & screen.channels.green.Max(),
            b & screen.channels.blue.Max()};
}

// One page of the picture in the frame buffer's own pixel form, rows of lineLength bytes.
std::vector<std::uint8_t> PageBytes(const Screen& screen, std::uint32_t seed) {
    const std::uint32_t bytesPerPixel = screen.bitsPerPixel / 8;
    std::vector<std::uint8_t> page(static_cast<std::size_t>(screen.lineLength) * screen.height);
    for (std::uint32_t y = 0; y < screen.height; ++y) {
        for (std::uint32_t x = 0; x < screen.width; ++x) {
            const DrawnPixel p = PatternAt(x, y, seed, screen);
            const std::uint32_t value = (p.red << screen.channels.red.offset) |
                                        (p.green << screen.channels.green.offset) |
                                        (p.blue << screen.channels.blue.offset);
            std::uint8_t* out = &page[static_cast<std::size_t>(y) * screen.lineLength +
                                      static_cast<std::size_t>(x) * bytesPerPixel];
            for (std::uint32_t i = 0; i < bytesPerPixel; ++i)
                out[i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    return page;
}

std::vector<std::uint8_t> ExpectedFrame(const Screen& screen, std::uint32_t seed,
                                        const VncViewer::Format& format) {
    std::vector<std::uint8_t> frame;
    frame.reserve(static_cast<std::size_t>(screen.width) * screen.height * format.bitsPerPixel / 8);
    for (std::uint32_t y = 0; y < screen.height; ++y)
        for (std::uint32_t x = 0; x < screen.width; ++x) {
            const std::vector<std::uint8_t> pixel =
                ExpectedViewerPixel(PatternAt(x, y, seed, screen), screen.channels, format);
            frame.insert(frame.end(), pixel.begin(), pixel.end());
        }
    return frame;
}

// Where the received frame first differs from the expected one, and how many pixels differ.
std::string Difference(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want,
                       const Screen& screen, int bytesPerPixel) {
    if (got.size() != want.size())
        return "frame of " + std::to_string(got.size()) + " bytes, expected " +
               std::to_string(want.size());
    std::size_t differing = 0, first = got.size();
    for (std::size_t i = 0; i < got.size(); i += static_cast<std::size_t>(bytesPerPixel)) {
        for (int b = 0; b < bytesPerPixel; ++b) {
            if (got[i + static_cast<std::size_t>(b)] != want[i + static_cast<std::size_t>(b)]) {
                if (first == got.size()) first = i;
                ++differing;
                break;
            }
        }
    }
    if (differing == 0) return {};
    const std::size_t pixel = first / static_cast<std::size_t>(bytesPerPixel);
    std::ostringstream text;
    text << differing << " pixels differ; the first at (" << pixel % screen.width << ", "
         << pixel / screen.width << "): got";
    for (int b = 0; b < bytesPerPixel; ++b)
        text << " " << std::hex << int(got[first + static_cast<std::size_t>(b)]);
    text << ", expected";
    for (int b = 0; b < bytesPerPixel; ++b)
        text << " " << std::hex << int(want[first + static_cast<std::size_t>(b)]);
    return text.str();
}

struct ViewerCase {
    const char* name;
    VncViewer::Format format;
    const char* encodings;
};

VncViewer::Format Format8() { return {8, 8, false, 7, 7, 3, 0, 3, 6}; }
VncViewer::Format Format16() { return {16, 16, false, 31, 63, 31, 11, 5, 0}; }
VncViewer::Format Format32() { return {32, 24, false, 255, 255, 255, 16, 8, 0}; }

const ViewerCase kViewers[] = {
    {"8-bit Raw", Format8(), "raw"},       {"8-bit Hextile", Format8(), "hextile"},
    {"16-bit Raw", Format16(), "raw"},     {"16-bit Hextile", Format16(), "hextile"},
    {"32-bit Raw", Format32(), "raw"},     {"32-bit Hextile", Format32(), "hextile"},
};

class DeviceTest : public testing::Test {
protected:
    void SetUp() override {
        rfbPort_ = PortFromEnvironment("TESSMIREL_VM_RFB_PORT");
        const std::uint16_t agentPort = PortFromEnvironment("TESSMIREL_VM_AGENT_PORT");
        ASSERT_NE(rfbPort_, 0) << "TESSMIREL_VM_RFB_PORT is not set: run tools/vm-test.sh";
        ASSERT_TRUE(agent_.Connect(agentPort)) << "the guest's agent does not answer";
        const auto info = agent_.Info();
        screen_.driver = info.count("id") ? info.at("id") : "";
        screen_.width = Number(info, "xres");
        screen_.height = Number(info, "yres");
        screen_.virtualHeight = Number(info, "yres_virtual");
        screen_.bitsPerPixel = Number(info, "bits_per_pixel");
        screen_.lineLength = Number(info, "line_length");
        screen_.memoryLength = Number(info, "smem_len");
        screen_.channels = {{Number(info, "red_offset"), Number(info, "red_length")},
                            {Number(info, "green_offset"), Number(info, "green_length")},
                            {Number(info, "blue_offset"), Number(info, "blue_length")}};
        ASSERT_GT(screen_.width, 0u);
        ASSERT_GT(screen_.lineLength, 0u);
        std::printf("guest frame buffer: %s %ux%u, %u bits per pixel, %u rows in all\n",
                    screen_.driver.c_str(), screen_.width, screen_.height, screen_.bitsPerPixel,
                    screen_.virtualHeight);
        // A screen that can flip starts each check on its first page; vesafb cannot pan at all.
        if (screen_.virtualHeight >= 2 * screen_.height) {
            ASSERT_TRUE(agent_.Pan(0));
        }
    }

    // Draws the picture of `seed` into page `page` of the frame buffer.
    void Draw(std::uint32_t seed, std::uint32_t page = 0) {
        const std::size_t offset = static_cast<std::size_t>(page) * screen_.height * screen_.lineLength;
        ASSERT_TRUE(agent_.Write(offset, PageBytes(screen_, seed))) << "page " << page;
    }

    // The guest says it is ready once the program listens, so one attempt is enough.
    std::unique_ptr<VncViewer> ConnectViewer(const VncViewer::Format& format,
                                             const char* encodings) {
        auto viewer = std::make_unique<VncViewer>();
        VncViewer::Options options;
        options.format = format;
        options.encodings = encodings;
        if (!viewer->Connect(rfbPort_, options)) return nullptr;
        return viewer;
    }

    // Waits until the viewer shows the picture of `seed`; the difference when it never does.
    std::string WaitForPicture(VncViewer& viewer, const VncViewer::Format& format,
                               std::uint32_t seed) {
        const std::vector<std::uint8_t> want = ExpectedFrame(screen_, seed, format);
        const int bytes = format.bitsPerPixel / 8;
        if (viewer.WaitForFrame([&] { return viewer.Framebuffer() == want; }, kFrameMilliseconds))
            return {};
        const std::string difference = Difference(viewer.Framebuffer(), want, screen_, bytes);
        return difference.empty() ? "the viewer lost its connection" : difference;
    }

    // The events the guest reads until the last `expected` one has come (or the time is up).
    std::vector<std::string> EventsUntil(const std::vector<std::string>& expected) {
        std::vector<std::string> seen;
        const auto deadline = std::chrono::steady_clock::now() + kEventsTime;
        while (std::chrono::steady_clock::now() < deadline) {
            for (std::string& event : agent_.Events()) seen.push_back(std::move(event));
            if (seen.size() >= expected.size() &&
                std::equal(expected.end() - 1, expected.end(), seen.end() - 1))
                break;
        }
        return seen;
    }

    std::uint16_t rfbPort_ = 0;
    GuestAgent agent_;
    Screen screen_;
};

// Every viewer format and encoding sees exactly the picture that was drawn.
TEST_F(DeviceTest, EveryViewerSeesTheDrawnFrame) {
    Draw(1);
    for (const ViewerCase& viewerCase : kViewers) {
        SCOPED_TRACE(viewerCase.name);
        auto viewer = ConnectViewer(viewerCase.format, viewerCase.encodings);
        ASSERT_NE(viewer, nullptr) << "no viewer connects";
        ASSERT_EQ(viewer->Width(), static_cast<int>(screen_.width));
        ASSERT_EQ(viewer->Height(), static_cast<int>(screen_.height));
        EXPECT_EQ(WaitForPicture(*viewer, viewerCase.format, 1), "");
    }
}

// A picture drawn while a viewer watches reaches it, and so does the next one.
TEST_F(DeviceTest, ChangesReachAWatchingViewer) {
    Draw(2);
    auto viewer = ConnectViewer(Format32(), "hextile");
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(WaitForPicture(*viewer, Format32(), 2), "");
    for (std::uint32_t seed : {3u, 4u}) {
        Draw(seed);
        EXPECT_EQ(WaitForPicture(*viewer, Format32(), seed), "") << "picture " << seed;
    }
}

// A double-buffered screen: what the viewer sees follows the shown page.
TEST_F(DeviceTest, PageFlipsAreFollowed) {
    const bool required = EnvironmentFlag("TESSMIREL_VM_FLIP");
    if (screen_.virtualHeight < 2 * screen_.height) {
        if (required) FAIL() << "this boot should give two pages, the driver gives one";
        GTEST_SKIP() << "one page only (" << screen_.virtualHeight << " rows)";
    }
    Draw(5, 0);
    Draw(6, 1);
    auto viewer = ConnectViewer(Format16(), "raw");
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(WaitForPicture(*viewer, Format16(), 5), "");
    ASSERT_TRUE(agent_.Pan(screen_.height));
    EXPECT_EQ(WaitForPicture(*viewer, Format16(), 6), "") << "after the flip to page 1";
    ASSERT_TRUE(agent_.Pan(0));
    EXPECT_EQ(WaitForPicture(*viewer, Format16(), 5), "") << "after the flip back";
}

std::string Event(int type, int code, int value) {
    return std::to_string(type) + ":" + std::to_string(code) + ":" + std::to_string(value);
}

std::string Key(int code, int value) { return Event(EV_KEY, code, value); }

// Keys of a PC keyboard, each pressed and released by a viewer, arrive on the uinput keyboard as
// exactly these key events (the kernel drops releases of keys that are not down).
TEST_F(DeviceTest, KeysArriveExactlyAsSent) {
    if (!EnvironmentFlag("TESSMIREL_VM_INPUT")) GTEST_SKIP() << "input is checked on another boot";
    struct KeyCase {
        std::uint32_t keysym;
        std::vector<std::string> events;
    };
    const KeyCase cases[] = {
        {'a', {Key(KEY_A, 1), Key(KEY_A, 0)}},
        {'A',
         {Key(KEY_LEFTSHIFT, 1), Key(KEY_A, 1), Key(KEY_LEFTSHIFT, 0), Key(KEY_LEFTSHIFT, 1),
          Key(KEY_A, 0), Key(KEY_LEFTSHIFT, 0)}},
        {XK_Return, {Key(KEY_ENTER, 1), Key(KEY_ENTER, 0)}},
        {XK_Super_L, {Key(KEY_LEFTMETA, 1), Key(KEY_LEFTMETA, 0)}},
        {XK_Super_R, {Key(KEY_RIGHTMETA, 1), Key(KEY_RIGHTMETA, 0)}},
        {XK_Menu, {Key(KEY_COMPOSE, 1), Key(KEY_COMPOSE, 0)}},
        {XK_Print, {Key(KEY_SYSRQ, 1), Key(KEY_SYSRQ, 0)}},
        {XK_Pause, {Key(KEY_PAUSE, 1), Key(KEY_PAUSE, 0)}},
        {XK_Scroll_Lock, {}},
        {XK_ISO_Level3_Shift, {Key(KEY_RIGHTALT, 1), Key(KEY_RIGHTALT, 0)}},
        {XK_Control_R, {Key(KEY_RIGHTCTRL, 1), Key(KEY_RIGHTCTRL, 0)}},
        {XK_F13, {Key(KEY_F13, 1), Key(KEY_F13, 0)}},
        {XK_F24, {Key(KEY_F24, 1), Key(KEY_F24, 0)}},
        {XK_KP_5, {Key(KEY_KP5, 1), Key(KEY_KP5, 0)}},
        {XK_KP_Divide, {Key(KEY_KPSLASH, 1), Key(KEY_KPSLASH, 0)}},
        {XK_KP_Equal, {Key(KEY_KPEQUAL, 1), Key(KEY_KPEQUAL, 0)}},
        {XK_KP_Enter, {Key(KEY_ENTER, 1), Key(KEY_ENTER, 0)}},
        {XF86XK_AudioMute, {Key(KEY_MUTE, 1), Key(KEY_MUTE, 0)}},
        {XF86XK_AudioRaiseVolume, {Key(KEY_VOLUMEUP, 1), Key(KEY_VOLUMEUP, 0)}},
        {XF86XK_AudioPlay, {Key(KEY_PLAYPAUSE, 1), Key(KEY_PLAYPAUSE, 0)}},
        {XF86XK_Back, {Key(KEY_BACK, 1), Key(KEY_BACK, 0)}},
        {XF86XK_Calculator, {Key(KEY_CALC, 1), Key(KEY_CALC, 0)}},
        // Last, so that its release marks the end of what was sent.
        {XK_Escape, {Key(KEY_ESC, 1), Key(KEY_ESC, 0)}},
    };
    auto viewer = ConnectViewer(Format32(), "raw");
    ASSERT_NE(viewer, nullptr);
    agent_.Events();
    // One key at a time, each sent when the one before it has been read: the kernel keeps 64
    // events per reader, and an emulated guest's reader can fall that far behind.
    std::vector<std::string> expected, seen;
    for (const KeyCase& keyCase : cases) {
        ASSERT_TRUE(viewer->SendKey(keyCase.keysym, true));
        ASSERT_TRUE(viewer->SendKey(keyCase.keysym, false));
        if (keyCase.events.empty()) continue;  // whatever it sent shows up before the next key's
        std::vector<std::string> these = EventsUntil(keyCase.events);
        seen.insert(seen.end(), these.begin(), these.end());
        expected.insert(expected.end(), keyCase.events.begin(), keyCase.events.end());
        if (these != keyCase.events) break;  // shown below; the rest would only wait
    }
    EXPECT_EQ(seen, expected);
}

// What the kernel passes on of the pointer's events: an axis or a button only when its value
// changes, a wheel step always.
struct PointerModel {
    int x = 0, y = 0;
    int left = 0, right = 0, middle = 0;
    int mask = 0;

    void Send(int newMask, int newX, int newY, std::vector<std::string>& out) {
        if (newX != x) out.push_back(Event(EV_ABS, ABS_X, newX));
        if (newY != y) out.push_back(Event(EV_ABS, ABS_Y, newY));
        x = newX;
        y = newY;
        auto button = [&](int& state, int bit, int code) {
            const int now = (newMask & bit) ? 1 : 0;
            if (now != state) out.push_back(Event(EV_KEY, code, now));
            state = now;
        };
        button(left, 0x01, BTN_LEFT);
        button(right, 0x04, BTN_RIGHT);
        button(middle, 0x02, BTN_MIDDLE);
        const int pressed = newMask & ~mask;
        if (pressed & 0x08) out.push_back(Event(EV_REL, REL_WHEEL, 1));
        if (pressed & 0x10) out.push_back(Event(EV_REL, REL_WHEEL, -1));
        if (pressed & 0x20) out.push_back(Event(EV_REL, REL_HWHEEL, -1));
        if (pressed & 0x40) out.push_back(Event(EV_REL, REL_HWHEEL, 1));
        mask = newMask;
    }
};

// Positions across the whole screen, buttons 1 to 3 and the wheel (4 to 7) arrive on the uinput
// pointer exactly as a viewer sent them, on axes that declare one value per pixel.
TEST_F(DeviceTest, PointerArrivesExactlyAsSent) {
    if (!EnvironmentFlag("TESSMIREL_VM_INPUT")) GTEST_SKIP() << "input is checked on another boot";
    EXPECT_EQ(agent_.Command("axes"), "0 " + std::to_string(screen_.width - 1) + " 0 " +
                                          std::to_string(screen_.height - 1));
    const int w = static_cast<int>(screen_.width), h = static_cast<int>(screen_.height);
    struct Move {
        int mask, x, y;
    };
    const Move moves[] = {
        {0, 10, 20},          {0, w - 1, h - 1},     {0, w - 1, 0},        {0, 0, h - 1},
        {0, w / 2, h / 3},    {0, w - 2, h - 2},     {0x01, 100, 100},     {0x00, 100, 100},
        {0x04, 101, 100},     {0x00, 101, 100},      {0x02, 102, 100},     {0x00, 102, 100},
        {0x07, 300, 200},     {0x00, 300, 200},      {0x08, 300, 200},     {0x00, 300, 200},
        {0x10, 300, 200},     {0x00, 300, 200},      {0x20, 300, 200},     {0x00, 300, 200},
        {0x40, 300, 200},     {0x00, 300, 200},      {0x01, 0, 0},         {0x01, w - 1, h - 1},
        {0x00, w - 1, h - 1}, {0x00, 1, 2},
    };
    auto viewer = ConnectViewer(Format32(), "raw");
    ASSERT_NE(viewer, nullptr);
    // The pointer may have been moved by an earlier connection: start from a known place.
    ASSERT_TRUE(viewer->SendPointer(5, 5, 0));
    const std::vector<std::string> start = {Event(EV_ABS, ABS_Y, 5)};
    EventsUntil(start);
    PointerModel model;
    model.x = 5;
    model.y = 5;
    // Paced as the keys are: each event sent when what the one before it gave has been read.
    std::vector<std::string> expected, seen;
    for (const Move& move : moves) {
        ASSERT_TRUE(viewer->SendPointer(move.x, move.y, move.mask));
        std::vector<std::string> these;
        model.Send(move.mask, move.x, move.y, these);
        if (these.empty()) continue;
        std::vector<std::string> read = EventsUntil(these);
        seen.insert(seen.end(), read.begin(), read.end());
        expected.insert(expected.end(), these.begin(), these.end());
        if (read != these) break;
    }
    EXPECT_EQ(seen, expected);
}

// The uinput backend's own tests, which skip wherever /dev/uinput cannot be opened, run on the
// guest's kernel, where it can.
TEST_F(DeviceTest, UinputBackendTestsPassOnARealKernel) {
    if (!EnvironmentFlag("TESSMIREL_VM_INPUT")) GTEST_SKIP() << "input is checked on another boot";
    const std::string answer = agent_.Command("selftest UinputInput*");
    EXPECT_EQ(answer.rfind("status=0 ", 0), 0u) << answer;
    EXPECT_NE(answer.find("[  PASSED  ] 3 tests."), std::string::npos) << answer;
    EXPECT_EQ(answer.find("SKIPPED"), std::string::npos) << answer;
}

}  // namespace
}  // namespace tessmirel::test
