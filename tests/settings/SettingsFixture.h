#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "platform/virtual/MemoryRegistry.h"
#include "platform/virtual/RecordingMessageBoxes.h"
#include "settings/ServerSettings.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel::test {

// Every field of the record, to compare whole records in one expectation.
struct Fields {
    std::int32_t display = 0;
    std::int32_t encoding = 5;
    std::int32_t security = 1;
    std::string password;
    std::int32_t frequency = 100;
    std::string name = "Kelvara";
    bool logging = false;
    std::int32_t silent = 0;
    std::int32_t icon = 1;
    std::int32_t autostart = 0;
    std::string viewerIP;
    std::int32_t viewerPort = 0;
    std::int32_t repeaterId = 0;
    bool operator==(const Fields&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Fields& fields);

// The defaults, with viewerIP and viewerPort at their start values.
inline Fields DefaultFields() { return Fields{}; }
Fields FieldsOf(const ServerSettings& settings);
void Assign(ServerSettings& settings, const Fields& fields);

// Lines of a settings file: key and value (written as "key =value").
using KeyValues = std::vector<std::pair<std::string, std::string>>;
std::string SettingsText(const KeyValues& lines, const std::string& lineEnd = "\n");

// A platform of in-memory backends (a registry whose key "Init" exists, recorded message
// boxes), the real secret store with its key under the home directory, and the home directory
// in a fresh temporary folder.
class SettingsTest : public ::testing::Test {
public:
    static constexpr const char* kExecutable = "/opt/tessmirel/bin/tessmirel";

protected:
    SettingsTest();

    std::string SettingsFile() const { return home.File("Tessmirel.ini"); }
    std::string KeyDirectory() const { return home.File("keys"); }
    void WriteSettings(const std::string& text) const { WriteFile(SettingsFile(), text); }
    std::string ReadSettings() const { return ReadFile(SettingsFile()); }
    std::vector<std::string> SettingsLines() const;
    // The value of the "Password =" line of the settings file; nullopt when there is none.
    std::optional<std::string> StoredPasswordLine() const;

    TemporaryDirectory home;
    platform::Platform device;
    platform::MemoryRegistry* registry = nullptr;      // owned by device
    platform::RecordingMessageBoxes* boxes = nullptr;  // owned by device
};

}  // namespace tessmirel::test
