#include "rfb/FileTransferLogLines.h"

#include <cstdio>

namespace tessmirel {

namespace {

constexpr std::string_view kPrefix = "#VNCv3_6 ";

std::string Outcome(bool succeeded, std::string_view success) {
    return std::string(succeeded ? success : "refused") + "\n";
}

}  // namespace

std::string LoggedPath(std::string_view path) {
    std::string logged;
    const std::size_t kept = path.size() > kLoggedPathLength ? kLoggedPathLength : path.size();
    for (std::size_t i = 0; i < kept; ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            logged += escaped;
        } else {
            logged += path[i];
        }
    }
    if (kept < path.size()) logged += "...";
    return logged;
}

std::string ListingLogLine(std::string_view directory, std::size_t entries) {
    return std::string(kPrefix) + "listing of " + LoggedPath(directory) + ": " +
           std::to_string(entries) + (entries == 1 ? " entry\n" : " entries\n");
}

std::string DownloadLogLine(std::string_view path, std::optional<std::uint32_t> size) {
    std::string line = std::string(kPrefix) + "download of " + LoggedPath(path) + ": ";
    if (!size) return line + "refused\n";
    return line + std::to_string(*size) + " bytes\n";
}

std::string NewFolderLogLine(std::string_view path, bool created) {
    return std::string(kPrefix) + "new folder " + LoggedPath(path) + ": " +
           Outcome(created, "created");
}

std::string DeleteLogLine(std::string_view path, bool deleted) {
    return std::string(kPrefix) + "delete of " + LoggedPath(path) + ": " + Outcome(deleted, "done");
}

std::string RenameLogLine(std::string_view from, std::string_view to, bool renamed) {
    return std::string(kPrefix) + "rename of " + LoggedPath(from) + " to " + LoggedPath(to) + ": " +
           Outcome(renamed, "done");
}

}  // namespace tessmirel
