// noVNC in a headless Chromium over HTTPS and WSS: the page and the viewer's WebSocket come
// through the web listener's TLS with the server's self-signed certificate (which this browser
// is told to accept), and the canvas shows the device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/linux/tls/GnuTlsChannels.h"
#include "platform/linux/tls/TlsCertificate.h"
#include "platform/linux/web/WebListener.h"
#include "server/WebViewerAdoption.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"
#include "tests/web/HeadlessChromium.h"

namespace tessmirel::test {
namespace {

constexpr const char* kNoVncRoot = "/usr/share/novnc";

TEST(BrowserTls, NoVncConnectsOverWssAndShowsTheScreen) {
    if (access(HeadlessChromium::kExecutable, X_OK) != 0) GTEST_SKIP() << "chromium is not installed";
    if (access((std::string(kNoVncRoot) + "/vnc_lite.html").c_str(), R_OK) != 0) GTEST_SKIP() << "noVNC is not installed";
    TemporaryDirectory keys;
    bool created = false;
    std::string error;
    ASSERT_TRUE(platform::TlsCertificate::EnsureSelfSigned(keys.File("c.pem"), keys.File("k.pem"), "localhost", created,
                                                           error));
    auto channels = platform::GnuTlsChannels::Create(keys.File("c.pem"), keys.File("k.pem"), error);
    ASSERT_NE(channels, nullptr) << error;
    VirtualServer server;
    server.Device().FillRect(0, 0, 240, 320, 0x07E0);
    ASSERT_TRUE(server.Start());
    WebViewerAdoption adoption(server.Server());
    platform::WebListener::Config config;
    config.addresses = {"127.0.0.1"};
    config.root = kNoVncRoot;
    config.tls = channels.get();
    platform::WebListener listener(config, adoption);
    ASSERT_TRUE(listener.Start(error)) << error;

    HeadlessChromium browser;
    ASSERT_TRUE(browser.Open("https://127.0.0.1:" + std::to_string(listener.Port()) + "/",
                             {"--ignore-certificate-errors"}));
    std::string status;
    WaitUntil([&] {
        status = browser.Evaluate("(() => { const s = document.getElementById('status'); return s ? s.textContent : ''; })()");
        return status.rfind("Connected", 0) == 0;
    }, 30000);
    EXPECT_EQ(status.rfind("Connected to Kelvara", 0), 0u) << status;
    EXPECT_EQ(browser.Evaluate("location.protocol"), "https:");
    // A pixel of the green screen, read back from noVNC's canvas.
    std::string pixel;
    WaitUntil([&] {
        pixel = browser.Evaluate(
            "(() => { const c = document.querySelector('#screen canvas'); if (!c) return '';"
            " const d = c.getContext('2d').getImageData(120, 160, 1, 1).data; return d[0] + ',' + d[1] + ',' + d[2]; })()");
        return pixel == "0,255,0" || pixel == "0,252,0";
    }, 30000);
    EXPECT_TRUE(pixel == "0,255,0" || pixel == "0,252,0") << pixel;
}

}  // namespace
}  // namespace tessmirel::test
