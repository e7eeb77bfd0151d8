#include "platform/linux/web/ContentType.h"

#include <cctype>
#include <string>

namespace tessmirel::platform {

namespace {

struct TypeEntry {
    std::string_view extension;
    std::string_view type;
};

constexpr TypeEntry kTypes[] = {
    {"html", "text/html; charset=utf-8"}, {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"}, {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},   {"json", "application/json"},
    {"svg", "image/svg+xml"},             {"png", "image/png"},
    {"ico", "image/x-icon"},              {"jpg", "image/jpeg"},
    {"gif", "image/gif"},                 {"mp3", "audio/mpeg"},
    {"oga", "audio/ogg"},                 {"ogg", "audio/ogg"},
    {"ttf", "font/ttf"},                  {"woff", "font/woff"},
    {"woff2", "font/woff2"},              {"txt", "text/plain; charset=utf-8"},
    {"wasm", "application/wasm"},
};

}  // namespace

std::string_view ContentTypeFor(std::string_view fileName) {
    std::size_t slash = fileName.rfind('/');
    std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string extension(base.substr(dot + 1));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const TypeEntry& entry : kTypes)
        if (entry.extension == extension) return entry.type;
    return "application/octet-stream";
}

}  // namespace tessmirel::platform
