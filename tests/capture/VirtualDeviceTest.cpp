#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "capture/RawFrameBuffer.h"
#include "platform/virtual/BitmapFont.h"
#include "platform/virtual/Canvas.h"
#include "platform/virtual/VirtualDesktop.h"
#include "platform/virtual/VirtualDevice.h"
#include "platform/virtual/VirtualScreen.h"
#include "tests/capture/CaptureTestSupport.h"

namespace tessmirel::test {
namespace {

using platform::DesktopLayout;
using platform::VirtualDesktop;
using platform::VirtualDevice;

// True when the glyph of `character` is drawn in `ink` with its top left at (x, y) of `screen`,
// and the glyph's unset pixels are not `ink`.
::testing::AssertionResult GlyphAt(const std::vector<std::uint16_t>& screen, int width, int x,
                                   int y, char character, std::uint16_t ink) {
    const platform::Glyph& glyph = platform::GlyphFor(character);
    for (int row = 0; row < platform::kGlyphHeight; ++row)
        for (int column = 0; column < platform::kGlyphWidth; ++column) {
            const bool set = glyph[row] & (0x10 >> column);
            const bool inked = screen[(y + row) * width + x + column] == ink;
            if (set != inked)
                return ::testing::AssertionFailure()
                       << "'" << character << "' differs at " << column << "," << row;
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult TextAt(const std::vector<std::uint16_t>& screen, int width, int x,
                                  int y, const std::string& text, std::uint16_t ink) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto result = GlyphAt(screen, width, x + static_cast<int>(i) * platform::kCellWidth, y,
                              text[i], ink);
        if (!result) return result << " in \"" << text << "\"";
    }
    return ::testing::AssertionSuccess();
}

TEST(BitmapFont, EveryPrintableCharacterHasItsOwnGlyphWithinFiveColumns) {
    std::set<platform::Glyph> seen;
    for (char c = ' '; c <= '~'; ++c) {
        const platform::Glyph& glyph = platform::GlyphFor(c);
        int lit = 0;
        for (std::uint8_t row : glyph) {
            EXPECT_EQ(row & ~0x1F, 0) << "'" << c << "'";
            lit += __builtin_popcount(row);
        }
        EXPECT_EQ(lit == 0, c == ' ') << "'" << c << "'";
        EXPECT_TRUE(seen.insert(glyph).second) << "'" << c << "' repeats another glyph";
    }
    // Outside the printable range: one box, distinct from every printable glyph.
    EXPECT_EQ(&platform::GlyphFor('\n'), &platform::GlyphFor(static_cast<char>(0xE9)));
    EXPECT_EQ(seen.count(platform::GlyphFor('\x7F')), 0u);
}

TEST(Canvas, ClipsEverythingToItsBounds) {
    std::vector<std::uint16_t> pixels(4 * 3, 0);
    platform::Canvas canvas(pixels.data(), 4, 3);
    canvas.Fill(-10, -10, INT_MAX, INT_MAX, 1);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 1), 12);
    canvas.Fill(INT_MAX, INT_MAX, INT_MAX, INT_MAX, 2);
    canvas.Fill(2, 1, -5, 7, 2);
    canvas.Set(-1, 0, 2);
    canvas.Set(4, 0, 2);
    canvas.Text(3, 2, "WWW", 3);  // mostly off the right and bottom edges
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 2), 0);
    EXPECT_EQ(pixels[2 * 4 + 3], 3);  // 'W' has its top left pixel set
}

TEST(VirtualDevice, WithoutTheDesktopTheScreenIsExactlyWhatWasDrawn) {
    VirtualDevice device(16, 8);
    device.FillRect(2, 2, 4, 4, 0x1111);
    device.SetPixel(15, 7, 0x2222);
    device.AppendTypedCharacter('x');
    device.MovePointer(3, 3);
    EXPECT_EQ(device.ComposedPixels(), device.Pixels());
    EXPECT_EQ(device.Pixel(15, 7), 0x2222);
    EXPECT_EQ(device.Pixel(16, 0), 0);  // off the screen
}

TEST(VirtualDevice, SidesAreBounded) {
    const struct { int width, height, expectWidth, expectHeight; } cases[] = {
        {-5, 10, 0, 10}, {0, 0, 0, 0}, {100000, 2, 8192, 2}};
    for (const auto& c : cases) {
        VirtualDevice device(c.width, c.height);
        EXPECT_EQ(device.Width(), c.expectWidth);
        EXPECT_EQ(device.Height(), c.expectHeight);
        EXPECT_EQ(device.Pixels().size(), static_cast<std::size_t>(c.expectWidth) * c.expectHeight);
    }
}

TEST(VirtualDevice, EmptyScreenIsRefusedByTheRawSource) {
    VirtualDevice device(0, 0);
    platform::VirtualScreen screen(device);
    CapturedLog log;
    RawFrameBuffer source(screen, log.Log());
    EXPECT_FALSE(source.Init(0));
    EXPECT_EQ(log.Text(),
              "#FB -> Init Raw Framebuffer!\n#FB Framebuffer format not supported!\n");
}

class DesktopTest : public ::testing::Test {
protected:
    DesktopTest() { device_.FreezeClock(12 * 3600 + 34 * 60 + 56); }
    VirtualDevice device_{240, 320, true};
    DesktopLayout layout_ = VirtualDesktop::Layout(240, 320);
};

TEST_F(DesktopTest, ShowsTitleBarFrozenClockAndBackground) {
    EXPECT_EQ(device_.ClockText(), "12:34:56");
    std::vector<std::uint16_t> screen = device_.ComposedPixels();
    EXPECT_EQ(screen[0], VirtualDesktop::kTitleBar);
    EXPECT_EQ(screen[239], VirtualDesktop::kTitleBar);
    EXPECT_TRUE(TextAt(screen, 240, 3, 2, "Tessmirel", VirtualDesktop::kTitleText));
    EXPECT_TRUE(TextAt(screen, 240, layout_.clockLeft, 2, "12:34:56", VirtualDesktop::kTitleText));
    EXPECT_EQ(screen[200 * 240 + 120], VirtualDesktop::kBackground);
    EXPECT_EQ(device_.Pixel(0, 0), VirtualDesktop::kBackground);  // drawn over, not into
}

TEST_F(DesktopTest, FrozenClockKeepsTheScreenStillAndFreezingAgainChangesIt) {
    platform::VirtualScreen screen(device_);
    CapturedLog log;
    RawFrameBuffer source(screen, log.Log());
    ASSERT_TRUE(source.Init(0));
    const std::uint8_t* frame = nullptr;
    EXPECT_TRUE(source.GetFrame(frame));
    EXPECT_FALSE(source.GetFrame(frame));
    device_.FreezeClock(23 * 3600 + 59 * 60 + 59);
    EXPECT_TRUE(source.GetFrame(frame));
    EXPECT_TRUE(TextAt(device_.ComposedPixels(), 240, layout_.clockLeft, 2, "23:59:59",
                       VirtualDesktop::kTitleText));
}

TEST_F(DesktopTest, ThawedClockShowsATimeOfDay) {
    device_.ThawClock();
    const std::string text = device_.ClockText();
    ASSERT_EQ(text.size(), 8u);
    EXPECT_EQ(text[2], ':');
    EXPECT_EQ(text[5], ':');
    EXPECT_LT(std::stoi(text.substr(0, 2)), 24);
}

TEST_F(DesktopTest, TypedTextShowsOnItsLineAndScrolls) {
    const int textY = layout_.textTop + 3;
    for (char c : std::string("Hi 42!")) device_.AppendTypedCharacter(c);
    EXPECT_TRUE(TextAt(device_.ComposedPixels(), 240, layout_.textLeft, textY, "Hi 42!_",
                       VirtualDesktop::kTextInk));
    device_.EraseTypedCharacter();
    device_.EraseTypedCharacter();
    EXPECT_EQ(device_.TypedText(), "Hi 4");
    EXPECT_TRUE(TextAt(device_.ComposedPixels(), 240, layout_.textLeft, textY, "Hi 4_ ",
                       VirtualDesktop::kTextInk));

    std::string longText;
    for (int i = 0; i < 100; ++i) longText += static_cast<char>('a' + i % 26);
    for (char c : longText) device_.AppendTypedCharacter(c);
    const std::string visible = VirtualDesktop::VisibleText(device_.TypedText(),
                                                            layout_.textColumns);
    EXPECT_EQ(visible.size(), static_cast<std::size_t>(layout_.textColumns));
    EXPECT_EQ(visible, longText.substr(longText.size() - visible.size()));
    EXPECT_TRUE(TextAt(device_.ComposedPixels(), 240, layout_.textLeft, textY, visible + "_",
                       VirtualDesktop::kTextInk));

    for (int i = 0; i < 200; ++i) device_.EraseTypedCharacter();  // erasing past empty is fine
    EXPECT_EQ(device_.TypedText(), "");
}

TEST(DesktopText, VisibleTextIsTheTailThatFits) {
    const struct { const char* typed; int columns; const char* visible; } cases[] = {
        {"", 5, ""}, {"abc", 5, "abc"}, {"abcde", 5, "abcde"}, {"abcdefg", 5, "cdefg"},
        {"abc", 0, ""}, {"abc", -1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(VirtualDesktop::VisibleText(c.typed, c.columns), c.visible)
            << c.typed << "/" << c.columns;
}

TEST_F(DesktopTest, PointerIsDrawnOverTheScreenAndPressesDrawDots) {
    device_.MovePointer(100, 200);
    std::vector<std::uint16_t> screen = device_.ComposedPixels();
    EXPECT_EQ(screen[200 * 240 + 100], VirtualDesktop::kPointerOutline);
    EXPECT_EQ(screen[203 * 240 + 101], VirtualDesktop::kPointerFill);
    EXPECT_EQ(device_.Pixel(100, 200), VirtualDesktop::kBackground);  // no press yet

    device_.SetButtons(true, false);
    EXPECT_TRUE(device_.LeftButton());
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            EXPECT_EQ(device_.Pixel(100 + dx, 200 + dy), VirtualDevice::kLeftDot);
    device_.MovePointer(150, 210);  // dragging draws on
    EXPECT_EQ(device_.Pixel(150, 210), VirtualDevice::kLeftDot);
    device_.SetButtons(false, false);
    device_.MovePointer(50, 250);
    EXPECT_EQ(device_.Pixel(50, 250), VirtualDesktop::kBackground);
    device_.SetButtons(false, true);
    EXPECT_EQ(device_.Pixel(50, 250), VirtualDevice::kRightDot);

    device_.MovePointer(-20, 5000);  // clamped to the screen
    EXPECT_EQ(device_.PointerX(), 0);
    EXPECT_EQ(device_.PointerY(), 319);
}

TEST_F(DesktopTest, SwitchingTheDesktopOffLeavesTheDrawnPixels) {
    device_.FillRect(0, 0, 240, 320, 0x5555);
    device_.SetDesktopEnabled(false);
    EXPECT_FALSE(device_.DesktopEnabled());
    std::vector<std::uint16_t> screen = device_.ComposedPixels();
    EXPECT_EQ(std::count(screen.begin(), screen.end(), 0x5555), 240 * 320);
}

}  // namespace
}  // namespace tessmirel::test
