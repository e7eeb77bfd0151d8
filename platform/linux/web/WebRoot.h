#pragma once

#include <string>
#include <string_view>

namespace tessmirel::platform {

// The folder of client files the web listener serves, read-only. Resolve() turns a request
// target into a regular file inside that folder or into the HTTP status that refuses it: no path
// outside the folder (no "." or ".." segments, no encoded characters at all, no symbolic link
// that leads out), no directory listings, no hidden files.
class WebRoot {
public:
    struct Resolution {
        int status = 404;          // 200 (serve `path`), 302 (go to `location`), 400 or 404
        std::string path;          // the file, for 200
        std::string contentType;   // for 200
        std::string location;      // for 302
    };

    // `root` need not exist: every request then resolves to 404.
    explicit WebRoot(std::string root);

    Resolution Resolve(std::string_view target) const;
    const std::string& Root() const { return root_; }

    // Where "/" leads: noVNC's small page, which connects to the WebSocket of the same host and
    // port at once.
    static constexpr std::string_view kStartPage = "vnc_lite.html?path=websockify";

private:
    std::string root_;
    std::string canonicalRoot_;
};

}  // namespace tessmirel::platform
