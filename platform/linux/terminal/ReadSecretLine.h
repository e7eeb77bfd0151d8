#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessmirel::platform {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardError = 2;

enum class SecretLineStatus {
    Read,        // text holds the line
    TooLong,     // the line ran past maxLength; it was read to its end and dropped
    EndOfInput,  // the input ended before a single byte
    Cancelled,   // SIGINT or SIGTERM arrived while waiting
    Failed,      // reading failed
};

struct SecretLine {
    SecretLineStatus status = SecretLineStatus::Failed;
    std::string text;
};

bool IsTerminal(int descriptor);

// Reads one line from `input`, without its line feed and a carriage return before it; the end
// of the input also ends the line. When `input` is a terminal, `prompt` goes to `output` first,
// the typed text is not echoed, and a line feed follows once the line is in (the terminal is
// restored whatever happens). SIGINT and SIGTERM are held back while it waits and end the wait;
// the caller's signal mask is restored afterwards. Nothing of the line is stored beyond
// maxLength bytes.
SecretLine ReadSecretLine(int input, int output, std::string_view prompt, std::size_t maxLength);

}  // namespace tessmirel::platform
