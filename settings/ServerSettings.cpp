#include "settings/ServerSettings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <span>
#include <system_error>

#include "platform/DurableFile.h"
#include "platform/PrivateFile.h"
#include "settings/SettingValues.h"
#include "settings/SettingsFileCheck.h"

namespace tessmirel {

enum class SettingKind {
    Number,       // decimal, trimmed
    Flag,         // a number on reading, nonzero is on; "1" or "0" on writing
    Choice,       // one named value or the other, named without regard to case
    TrimmedText,  // the text without white space at either end
    Text,         // the text exactly as it stands
    Password,     // trimmed, then protected or plain
};

struct SettingKey {
    std::string_view key;
    SettingKind kind;
    std::int32_t ServerSettings::*number = nullptr;  // Number, Choice
    bool ServerSettings::*flag = nullptr;            // Flag
    std::string ServerSettings::*text = nullptr;     // TrimmedText, Text, Password
    std::int32_t numberDefault = 0;
    std::string_view textDefault = {};
    // Choice: the text that selects chosenValue; every other text gives otherValue.
    std::string_view chosenText = {};
    std::int32_t chosenValue = 0;
    std::string_view otherText = {};
    std::int32_t otherValue = 0;
    // SetDefaults leaves the field as it is (the outgoing connection's address and port).
    bool keptByDefaults = false;
};

namespace {

using S = ServerSettings;
using K = SettingKind;

constexpr std::string_view kSection = "Tessmirel";
constexpr std::string_view kFileName = "Tessmirel.ini";
constexpr std::string_view kBoxTitle = "Tessmirel";
constexpr std::string_view kFallbackSuffix = ".new";
// The listener's port is 5900 plus the display number, and a port ends at 65535.
constexpr std::int32_t kMaxDisplay = 65535 - 5900;

// Every key of the file, in the record's field order.
const std::array<SettingKey, 13> kSettings = {{
    {.key = "Display", .kind = K::Number, .number = &S::display},
    {.key = "Encoding",
     .kind = K::Choice,
     .number = &S::encoding,
     .numberDefault = 5,
     .chosenText = "Hextile",
     .chosenValue = 5,
     .otherText = "Raw",
     .otherValue = 0},
    {.key = "Security",
     .kind = K::Choice,
     .number = &S::security,
     .numberDefault = 1,
     .chosenText = "Pwd",
     .chosenValue = 2,
     .otherText = "None",
     .otherValue = 1},
    {.key = "Password", .kind = K::Password, .text = &S::password},
    {.key = "Frequency", .kind = K::Number, .number = &S::frequency, .numberDefault = 100},
    {.key = "Name", .kind = K::TrimmedText, .text = &S::name, .textDefault = "Kelvara"},
    {.key = "Logging", .kind = K::Flag, .flag = &S::logging},
    {.key = "Silent", .kind = K::Number, .number = &S::silent},
    {.key = "Icon", .kind = K::Number, .number = &S::icon, .numberDefault = 1},
    {.key = "Autostart", .kind = K::Number, .number = &S::autostart},
    {.key = "ViewerIP", .kind = K::Text, .text = &S::viewerIP, .keptByDefaults = true},
    {.key = "ViewerPort", .kind = K::Number, .number = &S::viewerPort, .keptByDefaults = true},
    {.key = "RepeaterId", .kind = K::Number, .number = &S::repeaterId},
}};

// A load fails at the first of these that is missing (Autostart is read by RegisterAutostart
// between them and the optional ones).
constexpr std::array<std::string_view, 9> kRequiredKeys = {"Name",     "Security",  "Password",
                                                           "Encoding", "Frequency", "Display",
                                                           "Silent",   "Icon",      "Logging"};
constexpr std::array<std::string_view, 3> kOptionalKeys = {"ViewerIP", "ViewerPort", "RepeaterId"};
// The document lists its entries newest first, so the file shows these in reverse.
constexpr std::array<std::string_view, 13> kSaveOrder = {
    "Name",      "Password", "Display",  "Frequency", "Logging",    "Silent",    "Icon",
    "Autostart", "Security", "Encoding", "ViewerIP",  "ViewerPort", "RepeaterId"};

const SettingKey& Find(std::string_view key) {
    return *std::find_if(kSettings.begin(), kSettings.end(),
                         [key](const SettingKey& setting) { return setting.key == key; });
}

// Stores a value of every kind but Password.
void StoreValue(ServerSettings& record, const SettingKey& setting, std::string_view value) {
    switch (setting.kind) {
        case K::Number:
            record.*setting.number = ParseNumber(value);
            break;
        case K::Flag:
            record.*setting.flag = ParseNumber(value) != 0;
            break;
        case K::Choice:
            record.*setting.number = EqualsIgnoringCase(TrimWhiteSpace(value), setting.chosenText)
                                         ? setting.chosenValue
                                         : setting.otherValue;
            break;
        case K::TrimmedText:
        case K::Password:
            record.*setting.text = std::string(TrimWhiteSpace(value));
            break;
        case K::Text:
            record.*setting.text = std::string(value);
            break;
    }
}

// Text no longer than the reader keeps, cut before a UTF-8 character that would not fit whole:
// the sheet counts characters, the file bytes, and a longer line would not load again.
std::string FitForReading(const std::string& text) {
    if (text.size() <= IniFile::kMaxReadLength) return text;
    std::size_t end = IniFile::kMaxReadLength;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The value as the file holds it; the password comes already in its stored form.
std::string FormatValue(const ServerSettings& record, const SettingKey& setting,
                        const std::string& storedPassword) {
    switch (setting.kind) {
        case K::Number:
            return FormatNumber(record.*setting.number);
        case K::Flag:
            return record.*setting.flag ? "1" : "0";
        case K::Choice:
            return std::string(record.*setting.number == setting.chosenValue ? setting.chosenText
                                                                             : setting.otherText);
        case K::TrimmedText:
        case K::Text:
            return FitForReading(record.*setting.text);
        case K::Password:
            return storedPassword;
    }
    return {};
}

void InstallDefault(ServerSettings& record, const SettingKey& setting) {
    if (setting.keptByDefaults) return;
    if (setting.number != nullptr) record.*setting.number = setting.numberDefault;
    if (setting.flag != nullptr) record.*setting.flag = setting.numberDefault != 0;
    if (setting.text != nullptr) record.*setting.text = std::string(setting.textDefault);
}

// Where the save really goes: through a symbolic link to the file it names, so a linked
// settings file is updated rather than replaced by a plain one.
std::filesystem::path SaveTarget(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        std::filesystem::path resolved = std::filesystem::canonical(path, error);
        if (!error) return resolved;
    }
    return path;
}

void CopyPermissions(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(from, error);
    if (error || !std::filesystem::is_regular_file(status)) return;
    std::filesystem::permissions(to, status.permissions(), std::filesystem::perm_options::replace,
                                 error);
}

}  // namespace

ServerSettings::ServerSettings(platform::Platform& platform) : platform_(platform) {}

std::string ServerSettings::SettingsPath() const {
    std::string directory = platform_.homeDirectory.empty() ? "/" : platform_.homeDirectory;
    return directory + std::string(kFileName);
}

bool ServerSettings::Load() {
    loadFailure_.reset();
    replaceUnloadedFile_ = false;
    const std::string path = SettingsPath();
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    // The first start: no file at all, and the record keeps what it holds for SetDefaults.
    if (status.type() == std::filesystem::file_type::not_found) return false;
    // From here on a failed load is reported and never served: the record gets the defaults,
    // and over them whatever the file does hold, so that the options sheet shows the user's
    // settings to set right.
    SetDefaults();
    if (error) return Fail("it cannot be examined (" + error.message() + ")");
    std::string unread;
    std::optional<std::string> text = ReadWholeFile(path, unread);
    if (!text) return Fail(unread);
    if (std::optional<std::string> problem = FindUnreadableLine(*text)) return Fail(*problem);
    // "Security =None" below "Security =Pwd" once served with no password, silently.
    if (std::optional<std::string> repeated = FindRepeatedKey(*text, kSection)) return Fail(*repeated);
    // The text already read is the document's: a second read could see another file.
    document_.ReadText(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text->data()),
                                                     text->size()));
    bool complete = true;
    for (std::string_view key : kRequiredKeys) complete = LoadKey(Find(key)) && complete;
    for (std::string_view key : kOptionalKeys) LoadKey(Find(key));
    // Checked also when the load fails for another reason: the sheet then shows 0, never the
    // number the conversion made of the text, and a save after it writes a Display that loads.
    const std::optional<std::string> badDisplay = DisplayOutOfRange();
    // The registration follows the file only when the file was read whole; otherwise the value
    // is only shown.
    if (!complete) {
        LoadKey(Find("Autostart"));
        return false;
    }
    if (badDisplay) return Fail(*badDisplay);
    if (std::optional<std::string> weaker = WeakerThanAsked()) return Fail(*weaker);
    if (!RegisterAutostart()) return Fail("the key \"Autostart\" is missing");
    return true;
}

std::optional<std::string> ServerSettings::WhyNotServable() const {
    if (loadFailure_ && !replaceUnloadedFile_) return "the settings file did not load: " + *loadFailure_;
    std::lock_guard<std::mutex> hold(settingsLock_);
    if (security == kSecurityPassword && password.empty()) return "Security is Pwd but no password is set";
    return std::nullopt;
}

std::optional<std::string> ServerSettings::DisplayOutOfRange() {
    // The number conversion reads "abc" as 0, "7x" as 7 and clamps what overflows, each of them
    // a port the user did not ask for: only plain digits giving a port up to 65535 are taken.
    std::string value;
    // A missing key is told as missing.
    if (!document_.GetValue(kSection, "Display", value)) return std::nullopt;
    const std::string_view digits = TrimWhiteSpace(value);
    const bool plain = !digits.empty() && digits.size() <= 5 &&
                       std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (plain && ParseNumber(digits) <= kMaxDisplay) return std::nullopt;
    std::lock_guard<std::mutex> hold(settingsLock_);
    display = 0;
    return "the key \"Display\" is not a number from 0 to " + std::to_string(kMaxDisplay);
}

std::optional<std::string> ServerSettings::WeakerThanAsked() const {
    // Any word but "Pwd" once meant no password: "Security =Password", a typo of "Pwd", served
    // the screen to anyone. Only the two words the program writes are taken.
    std::string value;
    document_.GetValue(kSection, "Security", value);
    const std::string_view word = TrimWhiteSpace(value);
    if (!EqualsIgnoringCase(word, "Pwd") && !EqualsIgnoringCase(word, "None"))
        return "the key \"Security\" is neither None nor Pwd";
    std::lock_guard<std::mutex> hold(settingsLock_);
    // The classic check takes an empty password too: with it anyone gets in.
    if (security == kSecurityPassword && password.empty())
        return "Security is Pwd but the file holds no password";
    return std::nullopt;
}

bool ServerSettings::LoadKey(const SettingKey& setting) {
    std::string value;
    if (!document_.GetValue(kSection, setting.key, value)) {
        const bool required = std::find(kRequiredKeys.begin(), kRequiredKeys.end(),
                                        setting.key) != kRequiredKeys.end();
        if (required) Fail("the key \"" + std::string(setting.key) + "\" is missing");
        return false;
    }
    if (setting.kind == K::Password) return LoadPassword(value);
    std::lock_guard<std::mutex> hold(settingsLock_);
    StoreValue(*this, setting, value);
    return true;
}

bool ServerSettings::LoadPassword(std::string_view value) {
    std::string_view stored = TrimWhiteSpace(value);
    std::string plain(stored);
    platform::SecretStore* secrets = platform_.secrets.get();
    if (secrets != nullptr && secrets->IsProtected(stored)) {
        std::optional<std::string> opened = secrets->Unprotect(stored);
        // Never taken as a plain password: that would put the protected text on the wire as
        // the password.
        if (!opened)
            return Fail("the stored password does not open (the key file is missing or another "
                        "one, or the text is damaged)");
        plain = std::move(*opened);
    }
    std::lock_guard<std::mutex> hold(settingsLock_);
    password = std::move(plain);
    return true;
}

bool ServerSettings::Fail(const std::string& reason) {
    // The first reason is the one reported; later ones follow from the same damage.
    if (!loadFailure_) loadFailure_ = reason;
    return false;
}

void ServerSettings::SetDefaults() {
    std::lock_guard<std::mutex> hold(settingsLock_);
    for (const SettingKey& setting : kSettings) InstallDefault(*this, setting);
}

bool ServerSettings::RegisterAutostart() {
    std::string value;
    if (!document_.GetValue(kSection, "Autostart", value)) return false;
    std::int32_t start = ParseNumber(value);
    {
        std::lock_guard<std::mutex> hold(settingsLock_);
        autostart = start;
    }
    std::unique_ptr<platform::RegistryKey> key =
        platform_.registry ? platform_.registry->OpenKey("Init") : nullptr;
    if (!key) {
        ShowBox("Problem");
        return true;
    }
    if (!key->SetStringValue("Launch71", start != 0 ? platform_.executablePath : ""))
        ShowBox("Problem2");
    return true;
}

bool ServerSettings::Save() {
    if (loadFailure_ && !replaceUnloadedFile_) {
        // "Quit" after a failed load: the record holds defaults where the file could not be
        // read, and writing it would turn a file that asked for a password into one that asks
        // for none. The file stays for the user to mend.
        std::fprintf(stderr,
                     "tessmirel: %s did not load and is left as it is; apply the options sheet "
                     "to save new settings over it\n",
                     SettingsPath().c_str());
        return false;
    }
    std::string plain;
    {
        std::lock_guard<std::mutex> hold(settingsLock_);
        plain = password;
    }
    std::optional<std::string> stored = StoredPassword(plain);
    bool saved = false;
    if (stored) {
        IniFile document;
        {
            std::lock_guard<std::mutex> hold(settingsLock_);
            for (std::string_view key : kSaveOrder)
                document.SetValue(kSection, key, FormatValue(*this, Find(key), *stored));
        }
        saved = KeepUnloadedFile() && ReplaceSettingsFile(document);
    }
    if (!saved) ShowBox("Could not save settings");
    if (saved) loadFailure_.reset();
    return saved;
}

std::optional<std::string> ServerSettings::StoredPassword(const std::string& plain) const {
    if (plain.empty()) return std::string();
    if (!platform_.secrets) return std::nullopt;
    // A value longer than the reader keeps would come back cut and no longer open, so the
    // password is shortened until its protected form fits. Only its first 8 bytes take part in
    // authentication, and every form that fits keeps far more than those.
    std::string_view kept = plain;
    for (;;) {
        std::optional<std::string> sealed = platform_.secrets->Protect(kept);
        if (!sealed) return std::nullopt;
        if (sealed->size() <= IniFile::kMaxReadLength) return sealed;
        if (kept.empty()) return std::nullopt;
        std::size_t excess = sealed->size() - IniFile::kMaxReadLength;
        kept.remove_suffix(std::min(kept.size(), std::max<std::size_t>(1, excess * 3 / 4)));
    }
}

bool ServerSettings::ReplaceSettingsFile(IniFile& document) const {
    // The new text goes to a file of its own beside the old one and is renamed over it in one
    // step: a crash or a full disk during the save leaves the previous settings in place.
    std::filesystem::path target = SaveTarget(SettingsPath());
    std::filesystem::path fresh = target;
    std::string suffix = FreshFileSuffix();
    fresh += suffix;
    // The shared fallback name may be left over from a save that was cut short.
    if (suffix == kFallbackSuffix) std::remove(fresh.c_str());
    if (!document.WriteNew(fresh.string())) {
        std::remove(fresh.c_str());
        return false;
    }
    CopyPermissions(target, fresh);
    std::error_code error;
    std::filesystem::rename(fresh, target, error);
    if (error) {
        std::remove(fresh.c_str());
        return false;
    }
    platform::SyncDirectory(target.parent_path().string());
    return true;
}

bool ServerSettings::KeepUnloadedFile() const {
    if (!loadFailure_) return true;
    // What the user had is kept beside the new file, never lost to a save.
    std::error_code error;
    std::filesystem::copy_file(SaveTarget(SettingsPath()), UnloadedCopyPath(),
                               std::filesystem::copy_options::overwrite_existing, error);
    // The copy holds the same protected password as the file: its owner's alone.
    if (!error && !platform::MakePrivate(UnloadedCopyPath()))
        error = std::make_error_code(std::errc::operation_not_permitted);
    if (error) {
        std::fprintf(stderr, "tessmirel: %s cannot be kept as %s (%s); nothing is saved\n",
                     SettingsPath().c_str(), UnloadedCopyPath().c_str(), error.message().c_str());
        return false;
    }
    return true;
}

std::string ServerSettings::UnloadedCopyPath() const { return SettingsPath() + ".damaged"; }

std::optional<std::string> ServerSettings::ReadWholeFile(const std::string& path,
                                                         std::string& reason) {
    // Only a regular file is read: a FIFO in its place would hold the start for ever.
    return platform::ReadRegularFile(path, kMaxSettingsFileSize, reason);
}

std::string ServerSettings::FreshFileSuffix() const {
    // A name of its own for every save, so two processes saving at once never write into each
    // other's file.
    std::array<std::uint8_t, 8> bytes{};
    if (!platform_.random || !platform_.random->Fill(bytes.data(), bytes.size()))
        return std::string(kFallbackSuffix);
    std::string suffix = ".new-";
    for (std::uint8_t byte : bytes) {
        constexpr char kDigits[] = "0123456789abcdef";
        suffix += kDigits[byte >> 4];
        suffix += kDigits[byte & 0x0F];
    }
    return suffix;
}

void ServerSettings::ShowBox(std::string_view text) const {
    if (platform_.messageBoxes)
        platform_.messageBoxes->Show(text, kBoxTitle, platform::MessageIcon::None);
}

}  // namespace tessmirel
