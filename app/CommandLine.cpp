#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "platform/IpAddress.h"

namespace tessmirel {

namespace {

// A side of the virtual screen: 1 to 8192 pixels, as the virtual device takes them.
bool IsScreenSide(const std::string& text) {
    if (text.empty() || text.size() > 4) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    int side = std::stoi(text);
    return side > 0 && side <= 8192;
}

bool ValidScreen(const std::string& value) {
    if (value == "auto" || value == "fbdev" || value == "x11" || value == "virtual" ||
        value == "wayland")
        return true;
    if (value.rfind("fbdev:", 0) == 0) return value.size() > 6;
    if (value.rfind("x11:", 0) == 0) return value.size() > 4;
    if (value.rfind("wayland:", 0) == 0) return value.size() > 8;
    if (value.rfind("virtual:", 0) == 0) {
        std::string size = value.substr(8);
        std::size_t x = size.find('x');
        return x != std::string::npos && IsScreenSide(size.substr(0, x)) &&
               IsScreenSide(size.substr(x + 1));
    }
    return false;
}

// A TCP port to listen on: 1 to 65535, digits only.
bool IsPort(const std::string& text) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    int port = std::stoi(text);
    return port > 0 && port <= 65535;
}

bool OneOf(const std::string& value, std::initializer_list<const char*> choices) {
    for (const char* choice : choices)
        if (value == choice) return true;
    return false;
}

}  // namespace

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error) {
    CommandLine line;
    std::string updates = "push";
    std::string fileTransfer = "classic";
    std::string protocol = "classic";
    std::string maxFps = "60";
    std::string clipboard = "clipboard";
    std::string exclusive = "disconnect";
    const std::map<std::string, bool*> switches = {{"--help", &line.help},
                                                   {"--version", &line.version},
                                                   {"--connect", &line.connect},
                                                   {"--set-password", &line.setPassword}};
    const std::map<std::string, std::string*> valued = {{"--home", &line.home},
                                                        {"--screen", &line.screen},
                                                        {"--input", &line.input},
                                                        {"--ui", &line.ui},
                                                        {"--files", &line.files},
                                                        {"--web", &line.web},
                                                        {"--web-root", &line.webRoot},
                                                        {"--updates", &updates},
                                                        {"--file-transfer", &fileTransfer},
                                                        {"--protocol", &protocol},
                                                        {"--tls", &line.tls},
                                                        {"--tls-cert", &line.tlsCertificate},
                                                        {"--tls-key", &line.tlsKey},
                                                        {"--max-fps", &maxFps},
                                                        {"--clipboard", &clipboard},
                                                        {"--exclusive", &exclusive}};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string flag = arguments[i];
        std::optional<std::string> inlineValue;
        if (std::size_t equals = flag.find('='); flag.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = flag.substr(equals + 1);
            flag = flag.substr(0, equals);
        }
        if (auto s = switches.find(flag); s != switches.end() && !inlineValue) {
            *s->second = true;
            continue;
        }
        auto v = valued.find(flag);
        if (v == valued.end() && flag != "--listen") {
            error = "unknown option '" + arguments[i] + "'";
            return std::nullopt;
        }
        if (!inlineValue) {
            if (i + 1 >= arguments.size()) {
                error = "option '" + flag + "' needs a value";
                return std::nullopt;
            }
            inlineValue = arguments[++i];
        }
        if (flag == "--listen") {
            if (!platform::ParseIpAddress(*inlineValue)) {
                error = "bad address for --listen: '" + *inlineValue + "'";
                return std::nullopt;
            }
            line.listen.push_back(*inlineValue);
            continue;
        }
        *v->second = *inlineValue;
    }
    if (!ValidScreen(line.screen)) {
        error = "bad value for --screen: '" + line.screen + "'";
        return std::nullopt;
    }
    if (!OneOf(line.input, {"auto", "xtest", "uinput", "wayland", "virtual"})) {
        error = "bad value for --input: '" + line.input + "'";
        return std::nullopt;
    }
    if (!OneOf(line.ui, {"auto", "qt", "headless"})) {
        error = "bad value for --ui: '" + line.ui + "'";
        return std::nullopt;
    }
    if (std::optional<UpdateMode> mode = ParseUpdateMode(updates)) {
        line.updates = *mode;
    } else {
        error = "bad value for --updates: '" + updates + "'";
        return std::nullopt;
    }
    if (std::optional<FileTransferDialect> dialect = ParseFileTransferDialect(fileTransfer)) {
        line.fileTransfer = *dialect;
    } else {
        error = "bad value for --file-transfer: '" + fileTransfer + "'";
        return std::nullopt;
    }
    if (std::optional<ProtocolMode> mode = ParseProtocolMode(protocol)) {
        line.protocol = *mode;
    } else {
        error = "bad value for --protocol: '" + protocol + "'";
        return std::nullopt;
    }
    if (!OneOf(line.tls, {"offered", "required", "off"})) {
        error = "bad value for --tls: '" + line.tls + "'";
        return std::nullopt;
    }
    if (line.tlsCertificate.empty() != line.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return std::nullopt;
    }
    // 1 to 1000 updates a second: a cap of 0 would stop the updates, and above 1000 the frame
    // interval is below the pass's own millisecond.
    if (maxFps.empty() || maxFps.size() > 4 ||
        !std::all_of(maxFps.begin(), maxFps.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
        std::stoi(maxFps) < 1 || std::stoi(maxFps) > 1000) {
        error = "bad value for --max-fps: '" + maxFps + "'";
        return std::nullopt;
    }
    line.maxFps = std::stoi(maxFps);
    if (clipboard != "clipboard" && clipboard != "primary") {
        error = "bad value for --clipboard: '" + clipboard + "'";
        return std::nullopt;
    }
    line.primarySelection = clipboard == "primary";
    if (exclusive != "disconnect" && exclusive != "refuse") {
        error = "bad value for --exclusive: '" + exclusive + "'";
        return std::nullopt;
    }
    line.exclusiveRefuses = exclusive == "refuse";
    if (line.home.empty() && std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) {
            return a == "--home" || a.rfind("--home=", 0) == 0;
        }) != arguments.end()) {
        error = "--home needs a directory";
        return std::nullopt;
    }
    const bool webGiven = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == "--web" || argument.rfind("--web=", 0) == 0;
    });
    if (webGiven) {
        if (!IsPort(line.web)) {
            error = "bad value for --web: '" + line.web + "'";
            return std::nullopt;
        }
    }
    if (line.webRoot.empty()) {
        error = "--web-root needs a directory";
        return std::nullopt;
    }
    if (line.files.empty() && std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) {
            return a == "--files" || a.rfind("--files=", 0) == 0;
        }) != arguments.end()) {
        error = "--files needs a directory";
        return std::nullopt;
    }
    return line;
}

std::uint16_t WebPort(const CommandLine& line) {
    return IsPort(line.web) ? static_cast<std::uint16_t>(std::stoi(line.web)) : 0;
}

std::string UsageText() {
    return "Usage: tessmirel [options]\n"
           "Serves this device's screen to VNC viewers (RFB 3.3; 3.4 with file transfer).\n"
           "\n"
           "  --home DIR        where Tessmirel.ini and log.txt live (default: $XDG_CONFIG_HOME/tessmirel,\n"
           "                    else ~/.config/tessmirel; a build tree's program: its own folder)\n"
           "  --screen SOURCE   auto | fbdev[:DEVICE] | x11[:DISPLAY] | wayland[:OUTPUT] |\n"
           "                    virtual[:WIDTHxHEIGHT]\n"
           "  --input TARGET    auto | xtest | uinput | wayland | virtual\n"
           "  --ui KIND         auto | qt | headless (qt: the control panel, package tessmirel-panel)\n"
           "  --files DIR       the folder a file-transfer viewer sees as its drive (default: the home\n"
           "                    directory of the user the server runs as; / only when given)\n"
           "  --listen ADDRESS  listen on this IPv4 or IPv6 address only (repeatable; :: is every\n"
           "                    IPv6 and IPv4 address; default: every IPv4 address)\n"
           "  --web PORT        also serve the screen to web browsers on PORT (plain HTTP; off by default)\n"
           "  --web-root DIR    the noVNC client's files for --web (default: /usr/share/novnc)\n"
           "  --updates MODE    push (default: the whole screen whenever it changed) | requested\n"
           "                    (only the changed parts, when the viewer asks: desktops, slow links)\n"
           "  --file-transfer DIALECT  classic (default: UltraVNC-style viewers) | libvnc (the\n"
           "                    answers x11vnc gives, for ssvnc's file-transfer helper)\n"
           "  --protocol KIND   classic (default: RFB 3.3 and the 3.4 dialect, the Encoding setting) |\n"
           "                    modern (RFB 3.8: the viewer's own choice of Raw, Hextile, ZRLE or\n"
           "                    Tight, updates as it requests them, the pointer's shape, the clipboard,\n"
           "                    keys by scan code, exclusive access)\n"
           "  --tls MODE        with --protocol modern: offered (default: VeNCrypt's TLS before the\n"
           "                    plain types) | required (TLS alone) | off\n"
           "  --tls-cert FILE   the server's certificate (PEM) for TLS, with --tls-key FILE; default:\n"
           "                    a self-signed one made once in the home\n"
           "  --max-fps N       modern: at most N updates a second to each viewer (default 60, 1-1000);\n"
           "                    a request that meets a change is answered at once\n"
           "  --clipboard SEL   modern: the X selection shared, clipboard (default) | primary\n"
           "  --exclusive WHAT  modern: a viewer asking for the screen alone disconnects the others\n"
           "                    (disconnect, default) or is itself refused (refuse)\n"
           "  --connect         connect out once to the stored ViewerIP and ViewerPort after start-up\n"
           "  --set-password    read a new password (no echo), save it protected and exit\n"
           "  --help            this text\n"
           "  --version         the program's version\n";
}

}  // namespace tessmirel
