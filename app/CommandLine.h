#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rfb/FileTransferDialect.h"
#include "rfb/ProtocolMode.h"
#include "rfb/UpdateMode.h"

namespace tessmirel {

// What the command line asks for. Backend choices are flags, never settings keys.
struct CommandLine {
    std::string home;           // --home DIR; empty: the default home (DefaultHomeDirectory)
    // auto | fbdev[:DEVICE] | x11[:DISPLAY] | wayland[:OUTPUT] | virtual[:WxH]
    std::string screen = "auto";
    std::string input = "auto";   // auto | xtest | uinput | wayland | virtual
    std::string ui = "auto";      // auto | qt | headless
    // --files DIR: what a viewer's "\" stands for; empty: the home directory of the user the
    // server runs as ("/" only when asked for by name)
    std::string files;
    std::vector<std::string> listen;  // --listen ADDRESS, repeatable; empty: every IPv4 address
    std::string web;            // --web PORT: also serve the browser viewer on PORT; empty: off
    std::string webRoot = "/usr/share/novnc";  // --web-root DIR: the noVNC client's files
    UpdateMode updates = UpdateMode::Push;  // --updates push|requested
    FileTransferDialect fileTransfer = FileTransferDialect::Classic;  // --file-transfer classic|libvnc
    ProtocolMode protocol = ProtocolMode::Classic;  // --protocol classic|modern
    // --tls offered|required|off, for the modern protocol: VeNCrypt before the plain types, alone,
    // or not at all. Classic never offers it.
    std::string tls = "offered";
    std::string tlsCertificate;  // --tls-cert FILE (PEM); with --tls-key, else the home's own
    std::string tlsKey;          // --tls-key FILE (PEM)
    int maxFps = 60;  // --max-fps N: the modern protocol's cap on each viewer's updates a second
    bool primarySelection = false;  // --clipboard primary: the X PRIMARY selection, not CLIPBOARD
    // --exclusive refuse: a modern viewer that asks for the screen alone is refused while others
    // are connected, instead of disconnecting them
    bool exclusiveRefuses = false;
    bool help = false;
    bool version = false;
    bool connect = false;       // --connect: connect out once after start-up
    bool setPassword = false;   // --set-password: store a new password and exit
};

// The --web port as a number, 0 when the flag was not given (ParseCommandLine has checked it).
std::uint16_t WebPort(const CommandLine& line);

// Parses argv; nullopt with a message in `error` for an unknown flag or a bad value.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error);

// The usage text printed by --help and after a usage error.
std::string UsageText();

}  // namespace tessmirel
