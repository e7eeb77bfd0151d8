#include "platform/linux/registry/DesktopEntry.h"

#include <algorithm>

namespace tessmirel::platform {

namespace {

std::string QuoteForExec(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// A key's value is one line; these escapes are undone before the Exec quoting is read.
std::string EscapeStringValue(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string QuoteExecArgument(std::string_view argument) {
    return EscapeStringValue(QuoteForExec(argument));
}

std::string DesktopEntryFor(std::string_view executable, const std::vector<std::string>& arguments) {
    std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Tessmirel\n"
        "Comment=Serves this screen to VNC viewers\n";
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "--home") {
            entry += std::string(kHomeKey) + "=" + EscapeStringValue(arguments[i + 1]) + "\n";
            break;
        }
    if (executable.empty()) return entry + "Hidden=true\n";
    // Every argument is quoted, so none of them can be read as a field code or split at a space.
    std::string exec = QuoteExecArgument(executable);
    for (const std::string& argument : arguments) exec += " " + QuoteExecArgument(argument);
    return entry + "Exec=" + exec + "\nTerminal=false\n";
}

std::optional<std::string> HomeKeyOf(std::string_view entry) {
    const std::string key = "\n" + std::string(kHomeKey) + "=";
    const std::size_t found = entry.find(key);
    if (found == std::string_view::npos) return std::nullopt;
    const std::size_t start = found + key.size();
    const std::size_t end = std::min(entry.find('\n', start), entry.size());
    std::string home;
    for (std::size_t i = start; i < end; ++i) {
        if (entry[i] != '\\' || i + 1 >= end) {
            home += entry[i];
            continue;
        }
        switch (entry[++i]) {
            case 'n': home += '\n'; break;
            case 't': home += '\t'; break;
            case 'r': home += '\r'; break;
            default: home += entry[i];
        }
    }
    return home;
}

}  // namespace tessmirel::platform
