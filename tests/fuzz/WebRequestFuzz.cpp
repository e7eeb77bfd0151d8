// A browser's request head, as the web listener reads it (over plain HTTP or inside TLS): Beast's
// parser with the listener's header limit, then the file it resolves to in a small client
// folder and the WebSocket subprotocol it is answered with. A resolved file must be a regular
// file inside the folder, never one a symbolic link or a ".." leads out to; the subprotocol is
// "binary", none, or a refusal.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <boost/beast/core/error.hpp>
#include <boost/beast/http.hpp>

#include "platform/linux/web/WebRoot.h"
#include "platform/linux/web/WebSocketBridge.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using tessmirel::fuzz::Check;
namespace http = boost::beast::http;

// The client folder, made once: a page, a script below a folder, a hidden file and a link out.
const std::string& Root() {
    static const std::string root = [] {
        char pattern[] = "/tmp/tessmirel-fuzz-web-XXXXXX";
        std::string made = mkdtemp(pattern);
        auto write = [&](const std::string& name, const char* text) {
            FILE* file = std::fopen((made + "/" + name).c_str(), "w");
            std::fputs(text, file);
            std::fclose(file);
        };
        write("vnc_lite.html", "<html></html>");
        mkdir((made + "/core").c_str(), 0755);
        write("core/rfb.js", "export default 1;");
        write(".hidden", "secret");
        [[maybe_unused]] int linked = symlink("/etc", (made + "/out").c_str());
        char canonical[PATH_MAX];
        return std::string(realpath(made.c_str(), canonical));
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tessmirel::platform::WebRoot webRoot(Root());
    http::request_parser<http::empty_body> parser;
    parser.header_limit(8 * 1024);
    parser.eager(false);
    boost::beast::error_code error;
    parser.put(boost::asio::buffer(data, size), error);
    if (!parser.is_header_done()) return 0;
    const http::request<http::empty_body>& request = parser.get();

    const tessmirel::platform::WebRoot::Resolution resolution = webRoot.Resolve(request.target());
    Check(resolution.status == 200 || resolution.status == 302 || resolution.status == 400 ||
              resolution.status == 404,
          "an answer other than 200, 302, 400 or 404");
    if (resolution.status == 200) {
        Check(resolution.path.rfind(Root() + "/", 0) == 0, "a file outside the client folder");
        Check(resolution.path.find("/../") == std::string::npos, "a path with .. in it");
        Check(resolution.path.find("/.hidden") == std::string::npos, "a hidden file served");
        struct stat status {};
        Check(lstat(resolution.path.c_str(), &status) == 0 && S_ISREG(status.st_mode), "not a regular file");
    }

    const auto protocol = tessmirel::platform::WebSocketBridge::ChooseProtocol(request);
    Check(!protocol || protocol->empty() || *protocol == "binary", "a subprotocol other than binary");
    return 0;
}
