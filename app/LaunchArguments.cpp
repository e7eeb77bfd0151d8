#include "app/LaunchArguments.h"

#include <filesystem>
#include <string>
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
    std::vector<std::string> arguments = {"--home", Absolute(homeDirectory)};
    // Without --files the root is the home of the user the program runs as, who is the same
    // user at login.
    if (!line.files.empty()) arguments.insert(arguments.end(), {"--files", Absolute(line.files)});
    arguments.insert(arguments.end(),
                     {"--screen", line.screen, "--input", line.input, "--ui", line.ui});
    for (const std::string& address : line.listen) arguments.insert(arguments.end(), {"--listen", address});
    // Only when asked for, so that an entry of the default mode reads as before.
    if (line.updates == UpdateMode::Requested)
        arguments.insert(arguments.end(), {"--updates", "requested"});
    if (line.fileTransfer == FileTransferDialect::LibVnc)
        arguments.insert(arguments.end(), {"--file-transfer", "libvnc"});
    if (line.protocol == ProtocolMode::Modern) arguments.insert(arguments.end(), {"--protocol", "modern"});
    if (line.tls != "offered") arguments.insert(arguments.end(), {"--tls", line.tls});
    if (!line.tlsCertificate.empty()) {
        arguments.insert(arguments.end(),
                         {"--tls-cert", Absolute(line.tlsCertificate), "--tls-key", Absolute(line.tlsKey)});
    }
    if (line.maxFps != 60) arguments.insert(arguments.end(), {"--max-fps", std::to_string(line.maxFps)});
    if (line.primarySelection) arguments.insert(arguments.end(), {"--clipboard", "primary"});
    if (line.exclusiveRefuses) arguments.insert(arguments.end(), {"--exclusive", "refuse"});
    return arguments;
}

}  // namespace tessmirel
