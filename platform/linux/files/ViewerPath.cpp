#include "platform/linux/files/ViewerPath.h"

namespace tessmirel::platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool IsUploadInProgressName(std::string_view name) {
    return name.starts_with(".[upload ") && name.ends_with("]");
}

std::optional<std::vector<std::string>> SplitViewerPath(std::string_view path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::string_view component = path.substr(start, end - start);
        if (component == ".." || IsUploadInProgressName(component)) return std::nullopt;
        if (!component.empty() && component != ".") components.emplace_back(component);
        start = end + 1;
    }
    return components;
}

std::optional<ListingRequest> SplitListingRequest(std::string_view directory) {
    std::size_t last = directory.find_last_of("\\/");
    std::string_view prefix = last == std::string_view::npos ? directory : directory.substr(last + 1);
    std::string_view parent = last == std::string_view::npos ? std::string_view{} : directory.substr(0, last);
    std::optional<std::vector<std::string>> components = SplitViewerPath(parent);
    if (!components) return std::nullopt;
    return ListingRequest{std::move(*components), std::string(prefix) + "*"};
}

std::string RelativePath(const std::vector<std::string>& components) {
    if (components.empty()) return ".";
    std::string path;
    for (const std::string& component : components) {
        if (!path.empty()) path += '/';
        path += component;
    }
    return path;
}

}  // namespace tessmirel::platform
