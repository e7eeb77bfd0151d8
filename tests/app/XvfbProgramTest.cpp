// The program end to end on a private X server: `tessmirel --screen x11 --input xtest` serves the
// display on which its options sheet is open; a libvncclient viewer sees the sheet and presses
// "Quit" with the pointer, and the program saves its settings and ends with 0.
#include <gtest/gtest.h>

#include <QPushButton>
#include <filesystem>
#include <QTimer>

#include "app/PageTemplates.h"
#include "app/Resources.h"
#include "platform/linux/qt/QtOptionsSheet.h"
#include "tests/app/QtTestApplication.h"
#include "tests/app/XvfbFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/VncViewer.h"

namespace tessmirel::test {
namespace {

class SilentProcedure final : public platform::OptionsPageProcedure {
public:
    void OnInitDialog(platform::OptionsPage&) override {}
    void OnApply(platform::OptionsPage&) override {}
    void OnReset(platform::OptionsPage&) override {}
    void OnCommand(platform::OptionsPage&, int) override {}
};

// Where the sheet's Quit button and logo land on this display: a sheet of the same make, shown
// here for a moment, sits where the program's will (no window manager moves either).
struct SheetPlaces {
    QPoint quitCentre;
    QPoint logoTopLeft;
};

SheetPlaces MeasureSheet() {
    SheetPlaces places;
    platform::QtOptionsSheet sheet(ApplicationResources());
    SilentProcedure procedure;
    QTimer::singleShot(0, [&] {
        ProcessEventsUntil([&] { return sheet.Dialog()->isVisible(); });
        QWidget* quit = sheet.Pages()[0]->Control(kQuitButton);
        places.quitCentre = quit->mapToGlobal(quit->rect().center());
        QWidget* logo = sheet.Pages()[0]->ControlsInOrder()[4];
        places.logoTopLeft = logo->mapToGlobal(QPoint(0, 0));
        sheet.Dialog()->reject();
    });
    sheet.Run("Tessmirel Options", OptionsPageTemplates(), procedure);
    QCoreApplication::processEvents();
    return places;
}

// The viewer's pixel (32 bits, blue, green, red, unused) as 0xRRGGBB.
std::uint32_t PixelAt(const VncViewer& viewer, const std::vector<std::uint8_t>& frame, QPoint at) {
    if (at.x() < 0 || at.y() < 0 || at.x() >= viewer.Width() || at.y() >= viewer.Height()) return 0;
    const std::uint8_t* p = &frame[(static_cast<std::size_t>(at.y()) * viewer.Width() + at.x()) * 4];
    return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// Colours pass through RGB565 on their way: compare loosely.
bool Near(std::uint32_t pixel, std::uint32_t colour) {
    for (int shift : {0, 8, 16}) {
        int a = static_cast<int>((pixel >> shift) & 0xFF);
        int b = static_cast<int>((colour >> shift) & 0xFF);
        if (std::abs(a - b) > 12) return false;
    }
    return true;
}

TEST(XvfbProgramTest, AViewerSeesTheSheetAndQuitsTheProgramThroughIt) {
    std::string why;
    if (XvfbApplication(why) == nullptr) GTEST_SKIP() << why;
    FreshTestApplication();
    SheetPlaces places = MeasureSheet();

    TemporaryDirectory home;
    // No start-at-boot folder yet, as for a new user: the registration at load makes it and
    // shows no box, so the sheet opens at once.
    std::uint16_t port = FreePort();
    WriteFile(home.File("Tessmirel.ini"),
              "[Tessmirel]\nName =Kelvara\nSecurity =None\nPassword =\nEncoding =Hextile\n"
              "Frequency =50\nDisplay =" + std::to_string(int{port} - 5900) +
                  "\nSilent =0\nIcon =1\nLogging =0\nAutostart =0\nViewerIP =\nViewerPort =0\n"
                  "RepeaterId =0\n");
    ChildProcess program({TESSMIREL_EXECUTABLE, "--home", home.Path(), "--screen", "x11", "--input",
                          "xtest", "--ui", "qt"},
                         {"DISPLAY=" + XvfbDisplayName(), "QT_QPA_PLATFORM=xcb", "HOME=" + home.Path(),
                          "XDG_CONFIG_HOME=" + home.File("config")},
                         home.File("program.txt"));
    ASSERT_TRUE(WaitUntil([&] { return IsListening(port) || !program.Running(); }, 20000));
    ASSERT_TRUE(program.Running()) << ReadFile(home.File("program.txt"));

    VncViewer viewer;
    VncViewer::Options options;
    options.encodings = "hextile raw";
    ASSERT_TRUE(viewer.Connect(port, options));
    std::vector<std::uint8_t> frame;
    const std::uint32_t teal = 0x008080, navy = 0x000080;
    bool sheetSeen = viewer.WaitForFrame([&] {
        frame = viewer.Framebuffer();
        return Near(PixelAt(viewer, frame, places.logoTopLeft), teal) &&
               Near(PixelAt(viewer, frame, places.logoTopLeft + QPoint(3, 3)), navy);
    }, 20000);
    QImage seen(viewer.Width(), viewer.Height(), QImage::Format_RGB32);
    for (int y = 0; y < viewer.Height(); ++y)
        for (int x = 0; x < viewer.Width(); ++x) seen.setPixel(x, y, PixelAt(viewer, frame, QPoint(x, y)));
    seen.save(QString::fromStdString(ScreenshotDirectory() + "viewer-sees-the-sheet.png"));
    ASSERT_TRUE(sheetSeen) << "the logo is not where the sheet puts it";
    EXPECT_TRUE(std::filesystem::exists(home.File("config/autostart/tessmirel.desktop")));

    EXPECT_FALSE(ReadFile(home.File("Tessmirel.ini")).find("Frequency =50") == std::string::npos);
    ASSERT_TRUE(viewer.SendPointer(places.quitCentre.x(), places.quitCentre.y(), 0));
    ASSERT_TRUE(viewer.SendPointer(places.quitCentre.x(), places.quitCentre.y(), 1));
    ASSERT_TRUE(viewer.SendPointer(places.quitCentre.x(), places.quitCentre.y(), 0));
    EXPECT_EQ(program.Wait(20000), 0) << ReadFile(home.File("program.txt"));
    // "Quit" wrote the file anew, with every key.
    std::string saved = ReadFile(home.File("Tessmirel.ini"));
    for (const char* line : {"Silent =0\n", "Icon =1\n", "Encoding =Hextile\n", "RepeaterId =0\n",
                             "Frequency =50\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
}

}  // namespace
}  // namespace tessmirel::test
