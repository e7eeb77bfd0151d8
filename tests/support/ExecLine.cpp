#include "tests/support/ExecLine.h"

namespace tessmirel::test {

namespace {

std::optional<std::string> ExecValue(const std::string& entry) {
    std::size_t start = entry.find("\nExec=");
    if (start == std::string::npos) return std::nullopt;
    start += 6;
    return entry.substr(start, entry.find('\n', start) - start);
}

std::optional<std::string> UndoStringEscapes(const std::string& raw) {
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            text += raw[i];
            continue;
        }
        if (++i == raw.size()) return std::nullopt;
        switch (raw[i]) {
            case 's': text += ' '; break;
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            case '\\': text += '\\'; break;
            default: return std::nullopt;
        }
    }
    return text;
}

bool IsQuotedEscape(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

// One quoted argument from text[i] (the opening quote); i ends past the closing quote.
std::optional<std::string> QuotedArgument(const std::string& text, std::size_t& i) {
    std::string argument;
    for (++i; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            ++i;
            return argument;
        }
        if (c == '\\') {
            if (i + 1 == text.size() || !IsQuotedEscape(text[i + 1])) return std::nullopt;
            argument += text[++i];
        } else if (c == '%') {
            if (i + 1 == text.size() || text[i + 1] != '%') return std::nullopt;
            argument += text[++i];
        } else {
            argument += c;
        }
    }
    return std::nullopt;  // no closing quote
}

// One plain argument: up to the next space; reserved characters would need quotes.
std::optional<std::string> PlainArgument(const std::string& text, std::size_t& i) {
    std::string argument;
    for (; i < text.size() && text[i] != ' '; ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 1 == text.size() || text[i + 1] != '%') return std::nullopt;
            argument += text[++i];
        } else if (c == '"' || c == '\\' || c == '\'' || c == '$' || c == '`' || c == '\t' ||
                   c == '\n') {
            return std::nullopt;
        } else {
            argument += c;
        }
    }
    return argument;
}

}  // namespace

std::optional<std::vector<std::string>> ExecCommandLine(const std::string& entry) {
    std::optional<std::string> raw = ExecValue(entry);
    if (!raw) return std::nullopt;
    std::optional<std::string> text = UndoStringEscapes(*raw);
    if (!text) return std::nullopt;
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < text->size()) {
        if ((*text)[i] == ' ') {
            ++i;
            continue;
        }
        std::optional<std::string> argument =
            (*text)[i] == '"' ? QuotedArgument(*text, i) : PlainArgument(*text, i);
        if (!argument) return std::nullopt;
        // A quoted argument must end at a space or at the end of the line.
        if (i < text->size() && (*text)[i] != ' ') return std::nullopt;
        arguments.push_back(std::move(*argument));
    }
    if (arguments.empty()) return std::nullopt;
    return arguments;
}

}  // namespace tessmirel::test
