// How request targets resolve inside the served folder, on a real folder with a link that leads
// out of it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/linux/web/ContentType.h"
#include "platform/linux/web/WebRoot.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel::test {
namespace {

TEST(WebRootTest, ResolvesOnlyRegularFilesInsideTheFolder) {
    TemporaryDirectory outside;
    WriteFile(outside.File("secret.txt"), "secret");
    TemporaryDirectory folder;
    const std::string root = folder.Path();
    WriteFile(folder.File("vnc_lite.html"), "page");
    ASSERT_EQ(mkdir(folder.File("core").c_str(), 0755), 0);
    WriteFile(folder.File("core/rfb.js"), "js");
    WriteFile(folder.File(".hidden"), "x");
    ASSERT_EQ(symlink(outside.File("secret.txt").c_str(), folder.File("out.txt").c_str()), 0);
    ASSERT_EQ(symlink(folder.File("vnc_lite.html").c_str(), folder.File("in.html").c_str()), 0);
    platform::WebRoot web(root);
    const std::string canonicalRoot = std::filesystem::canonical(root).string();

    struct Case {
        const char* target;
        int status;
    };
    const Case cases[] = {
        {"/vnc_lite.html", 200},   {"/vnc_lite.html?path=websockify", 200},
        {"/core/rfb.js", 200},     {"/in.html", 200},
        {"/", 302},                {"/core", 404},
        {"/core/", 400},           {"/missing.js", 404},
        {"/out.txt", 404},         {"/.hidden", 404},
        {"/../secret.txt", 400},   {"/core/../vnc_lite.html", 400},
        {"/./vnc_lite.html", 400}, {"//vnc_lite.html", 400},
        {"/%2e%2e/secret.txt", 400}, {"/vnc_lite%2ehtml", 400},
        {"/core\\rfb.js", 400},    {"vnc_lite.html", 400},
        {"", 400},                 {"/a b", 400},
        {"/\x01", 400},            {"http://host/vnc_lite.html", 400},
    };
    for (const Case& c : cases) {
        platform::WebRoot::Resolution resolution = web.Resolve(c.target);
        EXPECT_EQ(resolution.status, c.status) << c.target;
        if (resolution.status == 200) {
            EXPECT_EQ(resolution.path.rfind(canonicalRoot + "/", 0), 0u) << c.target;
        }
    }
    EXPECT_EQ(web.Resolve("/").location, "vnc_lite.html?path=websockify");
    EXPECT_EQ(web.Resolve(std::string(2000, '/')).status, 400);
    EXPECT_EQ(platform::WebRoot("/nonexistent-web-root").Resolve("/vnc_lite.html").status, 404);
}

TEST(WebRootTest, ContentTypesFollowTheExtension) {
    struct Case {
        const char* name;
        const char* type;
    };
    const Case cases[] = {
        {"vnc_lite.html", "text/html; charset=utf-8"}, {"core/rfb.js", "text/javascript; charset=utf-8"},
        {"app/styles/base.css", "text/css; charset=utf-8"}, {"app/images/icons/novnc.svg", "image/svg+xml"},
        {"a.PNG", "image/png"}, {"app/locale/de.json", "application/json"},
        {"app/sounds/bell.oga", "audio/ogg"}, {"Makefile", "application/octet-stream"},
        {"dir.d/README", "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::ContentTypeFor(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace tessmirel::test
