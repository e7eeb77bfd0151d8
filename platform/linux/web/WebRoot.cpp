#include "platform/linux/web/WebRoot.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/linux/web/ContentType.h"

namespace tessmirel::platform {

namespace {

constexpr std::size_t kTargetLimit = 1024;

bool IsPlainCharacter(char c) {
    auto byte = static_cast<unsigned char>(c);
    // Percent signs are refused rather than decoded: the client's files need no encoded names,
    // and a decoder is one more place for "..", "/" or a NUL to slip through.
    return byte > 0x20 && byte < 0x7F && c != '%' && c != '\\';
}

WebRoot::Resolution Status(int status) {
    WebRoot::Resolution resolution;
    resolution.status = status;
    return resolution;
}

// The target's path as segments below the root; false for anything a plain file name cannot be.
bool SplitPath(std::string_view path, std::string& relative) {
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (!relative.empty()) relative += '/';
        relative += segment;
        start = end + 1;
    }
    return true;
}

}  // namespace

WebRoot::WebRoot(std::string root) : root_(std::move(root)) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(root_, error);
    if (!error) canonicalRoot_ = canonical.string();
}

WebRoot::Resolution WebRoot::Resolve(std::string_view target) const {
    if (target.size() > kTargetLimit || target.empty() || target.front() != '/') return Status(400);
    std::string_view path = target.substr(0, target.find('?'));
    for (char c : path)
        if (!IsPlainCharacter(c)) return Status(400);
    if (path == "/") {
        Resolution redirect = Status(302);
        redirect.location = std::string(kStartPage);
        return redirect;
    }
    std::string relative;
    if (!SplitPath(path, relative)) return Status(400);
    if (canonicalRoot_.empty()) return Status(404);
    // Hidden files are no part of a client, and ".."-like names are refused above already.
    if (relative.front() == '.' || relative.find("/.") != std::string::npos) return Status(404);

    std::error_code error;
    std::filesystem::path file = std::filesystem::canonical(canonicalRoot_ + "/" + relative, error);
    if (error) return Status(404);
    const std::string resolved = file.string();
    // A symbolic link may lead anywhere: only what ends up inside the folder is served.
    if (resolved.size() <= canonicalRoot_.size() + 1 ||
        resolved.compare(0, canonicalRoot_.size(), canonicalRoot_) != 0 ||
        resolved[canonicalRoot_.size()] != '/')
        return Status(404);
    if (!std::filesystem::is_regular_file(file, error) || error) return Status(404);
    Resolution found = Status(200);
    found.path = resolved;
    found.contentType = std::string(ContentTypeFor(resolved));
    return found;
}

}  // namespace tessmirel::platform
