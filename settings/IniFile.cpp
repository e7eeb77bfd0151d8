#include "settings/IniFile.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/DurableFile.h"
#include "platform/PrivateFile.h"
#include "settings/IniTextReader.h"

namespace tessmirel {

namespace {

constexpr std::size_t kReadChunk = 4096;

}  // namespace

bool IniFile::Read(const std::string& path) {
    // Binary mode: the carriage return of a CR/LF line end belongs to the value it ends.
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) return false;
    std::vector<std::uint8_t> text;
    std::size_t got = 0;
    do {
        text.resize(text.size() + kReadChunk);
        got = std::fread(text.data() + text.size() - kReadChunk, 1, kReadChunk, file_.get());
        text.resize(text.size() - kReadChunk + got);
    } while (got == kReadChunk);
    file_.reset();
    ReadText(text);
    return true;
}

void IniFile::ReadText(std::span<const std::uint8_t> text) {
    IniTextReader reader(text);
    while (std::optional<IniItem> item = reader.Next()) {
        if (item->kind == IniItem::Kind::Section) {
            PushSection(std::move(item->name));
        } else if (firstSection_) {
            // Lines before the text's first header go to the section the document held before;
            // with no section at all they are dropped.
            firstSection_->AddEntry(std::move(item->name), std::move(item->value));
        }
    }
}

bool IniFile::Write(const std::string& path) { return WriteWithMode(path, false); }

bool IniFile::WriteNew(const std::string& path) { return WriteWithMode(path, true); }

bool IniFile::WriteWithMode(const std::string& path, bool exclusive) {
    // Created for its owner alone: the file holds the protected password.
    file_.reset(platform::OpenPrivateFile(path, exclusive));
    if (!file_) return false;
    for (const IniSection* section = firstSection_.get(); section != nullptr;
         section = section->next.get()) {
        std::fprintf(file_.get(), "[%s]\n", section->name.c_str());
        section->WriteEntries(file_.get());
    }
    // A full disk shows only when the buffered bytes are flushed, so the close is checked too.
    // The bytes are on the disk before the caller renames the file over the old one: after a
    // power loss a rename can otherwise survive where the data did not, leaving an empty file.
    bool written = platform::SyncFile(file_.get());
    written = std::fclose(file_.release()) == 0 && written;
    return written;
}

bool IniFile::GetValue(std::string_view section, std::string_view key, std::string& value) const {
    IniSection* found = nullptr;
    if (!FindSection(section, found)) return false;
    return found->GetValue(key, value);
}

bool IniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    AddSection(section);
    IniSection* found = nullptr;
    FindSection(section, found);
    found->AddEntry(std::string(key), std::string(value));
    return true;
}

bool IniFile::AddSection(std::string_view name) {
    IniSection* existing = nullptr;
    if (FindSection(name, existing)) return false;
    PushSection(std::string(name));
    return true;
}

bool IniFile::FindSection(std::string_view name, IniSection*& section) const {
    for (IniSection* current = firstSection_.get(); current != nullptr;
         current = current->next.get()) {
        if (current->name == name) {
            section = current;
            return true;
        }
    }
    return false;
}

void IniFile::PushSection(std::string name) {
    auto section = std::make_unique<IniSection>();
    section->name = std::move(name);
    section->next = std::move(firstSection_);
    firstSection_ = std::move(section);
}

}  // namespace tessmirel
