#include <gtest/gtest.h>

#include <set>

#include "app/PageTemplates.h"
#include "app/Resources.h"
#include "app/DialogText.h"

namespace tessmirel {
namespace {

TEST(ResourcesTest, EveryImageHasItsSizeAndTheTrayImagesDiffer) {
    platform::ResourceImages resources = ApplicationResources();
    struct Expected {
        int resource;
        int size;
    };
    for (Expected icon : {Expected{kApplicationIcon, 16}, Expected{kApplicationIcon, 32},
                          Expected{kIdleTrayIcon, 16}, Expected{kConnectedTrayIcon, 16}}) {
        const platform::Image* image = resources.FindIcon(icon.resource, icon.size);
        ASSERT_NE(image, nullptr) << icon.resource << " at " << icon.size;
        EXPECT_EQ(image->argb.size(), static_cast<std::size_t>(icon.size * icon.size));
        // Icons have a transparent surround and an opaque picture.
        EXPECT_EQ(image->argb.front() >> 24, 0u);
        EXPECT_EQ(image->argb[static_cast<std::size_t>(icon.size * icon.size / 2 + icon.size / 2)] >> 24, 0xFFu);
    }
    EXPECT_NE(resources.FindIcon(kIdleTrayIcon, 16)->argb, resources.FindIcon(kConnectedTrayIcon, 16)->argb);
    const platform::Image* logo = resources.FindBitmap(kLogoBitmap);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->width, 139);
    EXPECT_EQ(logo->height, 47);
    std::set<std::uint32_t> colours(logo->argb.begin(), logo->argb.end());
    EXPECT_LE(colours.size(), 16u);
    EXPECT_GE(colours.size(), 3u);
    for (std::uint32_t pixel : colours) EXPECT_EQ(pixel >> 24, 0xFFu);
}

TEST(PageTemplatesTest, FourPagesInOrderWithUniqueIdentifiers) {
    const auto& pages = OptionsPageTemplates();
    ASSERT_EQ(pages.size(), 4u);
    std::vector<std::pair<int, std::string>> order;
    std::set<int> ids;
    std::size_t controls = 0;
    for (const auto& page : pages) {
        order.emplace_back(page.resource, page.title);
        for (const auto& control : page.controls)
            if (control.id != platform::kNoControlId) {
                EXPECT_TRUE(ids.insert(control.id).second) << control.id;
                ++controls;
            }
    }
    EXPECT_EQ(order, (std::vector<std::pair<int, std::string>>{
                         {102, "Control"}, {123, "Options"}, {124, "Advanced"}, {101, "Out"}}));
    EXPECT_EQ(controls, 18u);
}

struct NumberCase {
    const char* text;
    std::int32_t number;
};

TEST(DialogTextTest, NumbersAreReadUpToTheFirstOtherCharacter) {
    const NumberCase cases[] = {{"12ab", 12},       {"", 0},          {"-3", -3},
                                {" \t 42", 42},     {"+7", 7},        {"x7", 0},
                                {"- 3", 0},         {"--3", 0},       {"0012", 12},
                                {"2147483647", 2147483647},           {"2147483648", 2147483647},
                                {"-2147483648", -2147483647 - 1},     {"-99999999999999999999", -2147483647 - 1}};
    for (const NumberCase& c : cases) EXPECT_EQ(DialogTextToNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST(DialogTextTest, TextsAreCutAt255CharactersNotInsideOne) {
    EXPECT_EQ(LimitDialogText(std::string(255, 'a')), std::string(255, 'a'));
    EXPECT_EQ(LimitDialogText(std::string(256, 'a')), std::string(255, 'a'));
    std::string accented;
    for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";  // é
    std::string cut = LimitDialogText(accented);
    EXPECT_EQ(cut.size(), 510u);
    EXPECT_EQ(LimitDialogText(" spaced "), " spaced ");
}

}  // namespace
}  // namespace tessmirel
