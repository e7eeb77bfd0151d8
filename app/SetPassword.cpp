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
    if (first && first->size() > kMaxPasswordLength) {
        problem = "a password has at most " + std::to_string(kMaxPasswordLength) + " characters";
        first.reset();
    }
    if (first && prompt.confirm) {
        std::optional<std::string> second = prompt.read("Retype new password: ", problem);
        if (second && *second != *first) problem = "the two passwords differ";
        if (!second || *second != *first) first.reset();
    }
    if (!first) std::fprintf(stderr, "tessmirel: %s; the password is unchanged\n", problem.c_str());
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
    if (!settings.Load()) {
        std::fprintf(stderr, "tessmirel: %s did not load; it is saved with the defaults\n",
                     settings.SettingsPath().c_str());
        settings.SetDefaults();
    }
    {
        std::lock_guard<std::mutex> hold(settings.SettingsLock());
        settings.password = std::move(*password);
    }
    if (!settings.Save()) return 1;
    std::fprintf(stderr, "tessmirel: the new password is stored in %s\n",
                 settings.SettingsPath().c_str());
    return 0;
}

}  // namespace tessmirel
