#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "settings/IniFile.h"

namespace tessmirel {

// One key of the settings file with its field, conversion and default (ServerSettings.cpp).
struct SettingKey;

// The values of ServerSettings::security: "None" and "Pwd" in the file.
inline constexpr std::int32_t kSecurityNone = 1;
inline constexpr std::int32_t kSecurityPassword = 2;

// The one record of everything the user can set, stored in "Tessmirel.ini" (section
// "Tessmirel") in the home directory. Written on the user-interface thread only; other threads
// take copies of what they need under settingsLock, which also guards outgoingSocket.
class ServerSettings {
public:
    explicit ServerSettings(platform::Platform& platform);

    // Fills the record from the settings file; true when every required key was found. Also
    // brings the start-at-boot registration in line with Autostart. False with no LoadFailure()
    // when there is no settings file (the record is left for SetDefaults); false with a
    // LoadFailure() when a file is there but does not load, and the record then holds the
    // defaults with whatever the file did give over them.
    bool Load();
    // Why the settings file that is there did not load (the file is named by SettingsPath());
    // nullopt after a good load or with no file. Never holds a password.
    const std::optional<std::string>& LoadFailure() const { return loadFailure_; }
    // After a failed load Save leaves the file alone; this lets it write over the file (the user
    // has set the record right), keeping the old file as UnloadedCopyPath() first.
    void AllowReplacingUnloadedFile() { replaceUnloadedFile_ = true; }
    // Why the record may not be served now: the file did not load and the user has not set the
    // record since, or Security is Pwd with no password (which anyone's empty answer opens).
    std::optional<std::string> WhyNotServable() const;
    std::string UnloadedCopyPath() const;
    // The defaults into every field but viewerIP and viewerPort.
    void SetDefaults();
    // Writes the record to the settings file, replacing the old one in one step; false (and the
    // message box "Could not save settings") when it cannot be written. After a failed load it
    // writes nothing and returns false, unless AllowReplacingUnloadedFile() was called.
    bool Save();
    bool RegisterAutostart();

    std::string SettingsPath() const;

    std::mutex& SettingsLock() const { return settingsLock_; }

    std::int32_t display = 0;
    std::int32_t encoding = 0;
    std::int32_t security = 0;
    std::string password;
    std::int32_t frequency = 0;
    std::string name;
    bool logging = false;
    std::int32_t silent = 0;
    std::int32_t icon = 1;
    std::int32_t autostart = 0;
    std::string viewerIP;
    std::int32_t viewerPort = 0;
    std::int32_t repeaterId = 0;

    // The number (platform::Socket::Serial) of the latest outgoing attempt's socket, kept after
    // a failed attempt; -1 before the first.
    int outgoingSocket = -1;

private:
    bool LoadKey(const SettingKey& setting);
    bool LoadPassword(std::string_view value);
    // Records the first reason of a failed load; always false.
    bool Fail(const std::string& reason);
    bool KeepUnloadedFile() const;
    static std::optional<std::string> ReadWholeFile(const std::string& path, std::string& reason);
    // The password as the file stores it: protected, or empty for an empty password; nullopt
    // when it cannot be protected.
    std::optional<std::string> StoredPassword(const std::string& plain) const;
    bool ReplaceSettingsFile(IniFile& document) const;
    // Why the file's Display gives no port of its own (the field then goes back to 0).
    std::optional<std::string> DisplayOutOfRange();
    // Why a file that reads whole would still serve with less protection than it asks for.
    std::optional<std::string> WeakerThanAsked() const;
    std::string FreshFileSuffix() const;
    void ShowBox(std::string_view text) const;

    platform::Platform& platform_;
    mutable std::mutex settingsLock_;
    // The document every Load reads into; it lives as long as the record.
    IniFile document_;
    std::optional<std::string> loadFailure_;
    bool replaceUnloadedFile_ = false;
};

}  // namespace tessmirel
