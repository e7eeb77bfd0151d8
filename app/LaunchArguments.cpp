#include "app/LaunchArguments.h"

#include <filesystem>
#include <system_error>

namespace tessmirel {

namespace {

// The path as seen from anywhere; unchanged when the working directory cannot be read.
std::string Absolute(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace

std::vector<std::string> LaunchArguments(const CommandLine& line, const std::string& homeDirectory) {
    return {"--home",  Absolute(homeDirectory), "--files", Absolute(line.files),
            "--screen", line.screen,            "--input", line.input,
            "--ui",     line.ui};
}

}  // namespace tessmirel
