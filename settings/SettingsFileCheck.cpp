#include "settings/SettingsFileCheck.h"

#include <map>

#include "settings/IniFile.h"

namespace tessmirel {

namespace {

std::string_view WithoutLeadingSpaces(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::size_t LengthWithoutSpaces(std::string_view text) {
    std::size_t length = 0;
    for (char c : text)
        if (c != ' ') ++length;
    return length;
}

// "key =value": the reader glues a line without "=" to the next one, and cuts a key or a value
// beyond what it keeps.
std::optional<std::string> CheckEntry(std::string_view entry) {
    std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) return "it has no \"=\"";
    if (LengthWithoutSpaces(entry.substr(0, equals)) > IniFile::kMaxReadLength)
        return "its key is longer than " + std::to_string(IniFile::kMaxReadLength) + " characters";
    if (entry.size() - equals - 1 > IniFile::kMaxReadLength)
        return "its value is longer than " + std::to_string(IniFile::kMaxReadLength) +
               " characters";
    return std::nullopt;
}

// One line without its line feed; a carriage return before the line feed belongs to it.
std::optional<std::string> CheckLine(std::string_view line) {
    if (line.find('\0') != std::string_view::npos) return "it holds a 0x00 byte";
    std::string_view text = WithoutLeadingSpaces(line);
    if (text.empty() || text == "\r" || text.front() == ';') return std::nullopt;
    if (text.front() != '[') return CheckEntry(text);
    std::size_t close = text.find(']');
    if (close == std::string_view::npos) return "its section header has no \"]\"";
    if (close - 1 > IniFile::kMaxReadLength)
        return "its section name is longer than " + std::to_string(IniFile::kMaxReadLength) +
               " characters";
    // Text behind the header on the same line is read as an entry.
    std::string_view rest = WithoutLeadingSpaces(text.substr(close + 1));
    if (rest.empty() || rest == "\r") return std::nullopt;
    return CheckEntry(rest);
}

}  // namespace

std::optional<std::string> FindUnreadableLine(std::string_view text) {
    std::size_t number = 1;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (std::optional<std::string> problem = CheckLine(line))
            return "line " + std::to_string(number) + " cannot be read: " + *problem;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
        ++number;
    }
    return std::nullopt;
}

namespace {

// The key of an entry line as the reader takes it: spaces dropped wherever they stand.
std::string KeyOf(std::string_view entry) {
    std::string key;
    for (char c : entry.substr(0, entry.find('=')))
        if (c != ' ') key += c;
    return key;
}

// A key the reason may name: short letters and digits, never text that could be a password.
bool IsPlainName(std::string_view key) {
    if (key.empty() || key.size() > 32) return false;
    for (char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

std::optional<std::string> FindRepeatedKey(std::string_view text, std::string_view section) {
    std::map<std::string, std::size_t> firstLine;
    bool inSection = false;
    for (std::size_t number = 1; !text.empty(); ++number) {
        std::size_t end = text.find('\n');
        std::string_view line = WithoutLeadingSpaces(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.front() == '[') {
            std::size_t close = line.find(']');
            inSection = close != std::string_view::npos && line.substr(1, close - 1) == section;
            // Text behind the header on the same line is an entry of the new section.
            line = close == std::string_view::npos ? std::string_view() : WithoutLeadingSpaces(line.substr(close + 1));
        }
        if (!inSection || line.empty() || line == "\r" || line.front() == ';' || line.find('=') == std::string_view::npos)
            continue;
        auto [found, added] = firstLine.emplace(KeyOf(line), number);
        if (added) continue;
        const std::string lines =
            " is given twice (lines " + std::to_string(found->second) + " and " + std::to_string(number) + ")";
        return IsPlainName(found->first) ? "the key \"" + found->first + "\"" + lines : "a key" + lines;
    }
    return std::nullopt;
}

}  // namespace tessmirel
