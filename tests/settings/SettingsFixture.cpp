#include "tests/settings/SettingsFixture.h"

#include <sstream>

#include "platform/linux/secrets/SodiumSecretStore.h"
#include "platform/linux/system/SystemRandom.h"

namespace tessmirel::test {

std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << "{display " << f.display << ", encoding " << f.encoding << ", security "
               << f.security << ", password '" << f.password << "', frequency " << f.frequency
               << ", name '" << f.name << "', logging " << f.logging << ", silent " << f.silent
               << ", icon " << f.icon << ", autostart " << f.autostart << ", viewerIP '"
               << f.viewerIP << "', viewerPort " << f.viewerPort << ", repeaterId " << f.repeaterId
               << "}";
}

Fields FieldsOf(const ServerSettings& s) {
    return {s.display, s.encoding, s.security,  s.password, s.frequency,  s.name,      s.logging,
            s.silent,  s.icon,     s.autostart, s.viewerIP, s.viewerPort, s.repeaterId};
}

void Assign(ServerSettings& s, const Fields& f) {
    s.display = f.display;
    s.encoding = f.encoding;
    s.security = f.security;
    s.password = f.password;
    s.frequency = f.frequency;
    s.name = f.name;
    s.logging = f.logging;
    s.silent = f.silent;
    s.icon = f.icon;
    s.autostart = f.autostart;
    s.viewerIP = f.viewerIP;
    s.viewerPort = f.viewerPort;
    s.repeaterId = f.repeaterId;
}

std::string SettingsText(const KeyValues& lines, const std::string& lineEnd) {
    std::string text = "[Tessmirel]" + lineEnd;
    for (const auto& [key, value] : lines) text += key + " =" + value + lineEnd;
    return text;
}

SettingsTest::SettingsTest() {
    device.homeDirectory = home.Path();
    device.executablePath = kExecutable;
    auto memoryRegistry = std::make_unique<platform::MemoryRegistry>();
    memoryRegistry->CreateKey("Init");
    registry = memoryRegistry.get();
    device.registry = std::move(memoryRegistry);
    auto recorded = std::make_unique<platform::RecordingMessageBoxes>();
    boxes = recorded.get();
    device.messageBoxes = std::move(recorded);
    device.secrets = std::make_unique<platform::SodiumSecretStore>(KeyDirectory());
    device.random = std::make_unique<platform::SystemRandom>();
}

std::vector<std::string> SettingsTest::SettingsLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadSettings());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::optional<std::string> SettingsTest::StoredPasswordLine() const {
    for (const std::string& line : SettingsLines())
        if (line.rfind("Password =", 0) == 0) return line.substr(10);
    return std::nullopt;
}

}  // namespace tessmirel::test
