#include "app/SetPassword.h"

#include <cstdio>

#include "platform/linux/terminal/ReadSecretLine.h"
#include "settings/ServerSettings.h"

namespace tessmirel {

namespace {

std::optional<std::string> ReadFromTerminal(std::string_view prompt, std::string& problem) {
    using platform::SecretLineStatus;
    platform::SecretLine line = platform::ReadSecretLine(
        platform::kStandardInput, platform::kStandardError, prompt, kMaxPasswordLength);
    switch (line.status) {
        case SecretLineStatus::Read:
            return std::move(line.text);
        case SecretLineStatus::TooLong:
            problem =
                "a password has at most " + std::to_string(kMaxPasswordLength) + " characters";
            break;
        case SecretLineStatus::EndOfInput:
            problem = "no password was given";
            break;
        case SecretLineStatus::Cancelled:
            problem = "cancelled";
            break;
        case SecretLineStatus::Failed:
            problem = "the password could not be read";
            break;
    }
    return std::nullopt;
}

std::optional<std::string> AskForPassword(const PasswordPrompt& prompt) {
    std::string problem;
    std::optional<std::string> first = prompt.read("New password: ", problem);
    if (first && first->empty()) {
        problem = "an empty password would let anyone in";
        first.reset();
    }
    if (first && first->size() > kMaxPasswordLength) {
        problem = "a password has at most " + std::to_string(kMaxPasswordLength) + " characters";
        first.reset();
    }
    if (first && prompt.confirm) {
        std::optional<std::string> second = prompt.read("Retype new password: ", problem);
        if (second && *second != *first) problem = "the two passwords differ";
        if (!second || *second != *first) first.reset();
    }
    if (!first) {
        std::fprintf(stderr, "tessmirel: %s; the password is unchanged\n", problem.c_str());
        return first;
    }
    if (first->size() > kCheckedPasswordLength)
        std::fprintf(stderr,
                     "tessmirel: warning: only the first %zu characters of the password are "
                     "checked; the rest are stored but make no difference\n",
                     kCheckedPasswordLength);
    return first;
}

}  // namespace

PasswordPrompt TerminalPasswordPrompt() {
    return {platform::IsTerminal(platform::kStandardInput), ReadFromTerminal};
}

int SetPassword(platform::Platform& device, const PasswordPrompt& prompt) {
    std::optional<std::string> password = AskForPassword(prompt);
    if (!password) return 1;
    ServerSettings settings(device);
    std::string replaced = "the stored password";
    if (!settings.Load()) {
        if (const std::optional<std::string>& failure = settings.LoadFailure()) {
            // The way to mend a file whose password no longer opens (moved to another user or
            // device): what it holds is kept, and a password asks for password authentication.
            replaced = "the settings file that did not load (" + *failure +
                       "; kept as " + settings.UnloadedCopyPath() +
                       "): its readable values are kept, the others take their defaults";
            std::lock_guard<std::mutex> hold(settings.SettingsLock());
            if (settings.security != kSecurityPassword) {
                settings.security = kSecurityPassword;
                replaced += ", and Security is set to Pwd";
            }
            settings.AllowReplacingUnloadedFile();
        } else {
            replaced = "no settings file: it is created with the defaults";
            settings.SetDefaults();
        }
    }
    {
        std::lock_guard<std::mutex> hold(settings.SettingsLock());
        settings.password = std::move(*password);
    }
    if (!settings.Save()) return 1;
    std::fprintf(stderr, "tessmirel: the new password is stored in %s; it replaced %s\n",
                 settings.SettingsPath().c_str(), replaced.c_str());
    return 0;
}

}  // namespace tessmirel
