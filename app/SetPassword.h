#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace tessmirel {

// Where `tessmirel --set-password` takes the new password from.
struct PasswordPrompt {
    // Ask twice and insist on the same text (someone typing without seeing it).
    bool confirm = false;
    // One password, asked with the prompt; nullopt with `problem` filled when none was given.
    std::function<std::optional<std::string>(std::string_view prompt, std::string& problem)> read;
};

// The most characters a password may have, as the record holds it.
inline constexpr std::size_t kMaxPasswordLength = 255;

// How many characters of a password the authentication check compares (the DES key's 8 bytes).
inline constexpr std::size_t kCheckedPasswordLength = 8;

// The terminal without echo when standard input is one, otherwise standard input as it comes.
PasswordPrompt TerminalPasswordPrompt();

// Reads a new password (an empty one is refused; one longer than the checked length is taken
// with a warning), loads the settings as start-up does (the defaults when there is no file),
// replaces the password and saves the record as "Quit" does, the password protected. A file
// that is there but does not load is saved over with what it did give and Security Pwd, the old
// file kept beside it. Returns the process's exit code: 0 when the new password was saved. Says
// what it replaced and what went wrong on standard error, never the password itself.
int SetPassword(platform::Platform& device, const PasswordPrompt& prompt);

}  // namespace tessmirel
