#include "settings/IniFile.h"

namespace tessmirel {

namespace {

// Text read from the file, kept up to IniFile::kMaxReadLength characters. A 0x00 byte ends the
// text where it stands; the bytes after it (like those beyond the length) are consumed by the
// caller but not kept.
class BoundedText {
public:
    void Add(int byte) {
        if (ended_) return;
        if (byte == 0 || text_.size() == IniFile::kMaxReadLength) {
            ended_ = true;
            return;
        }
        text_.push_back(static_cast<char>(byte));
    }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
    bool ended_ = false;
};

int SkipSpaces(std::FILE* stream) {
    int byte = std::getc(stream);
    while (byte == ' ') byte = std::getc(stream);
    return byte;
}

void SkipComment(std::FILE* stream) {
    int byte = std::getc(stream);
    while (byte != EOF && byte != '\n') byte = std::getc(stream);
}

// Everything up to the next "]" (dropped) or the end of the file, line ends included.
std::string ReadSectionName(std::FILE* stream) {
    BoundedText name;
    for (int byte = std::getc(stream); byte != EOF && byte != ']'; byte = std::getc(stream))
        name.Add(byte);
    return name.Take();
}

// From the lead byte up to the first "=" (dropped) or the end of the file, spaces left out.
std::string ReadKey(std::FILE* stream, int leadByte) {
    BoundedText key;
    for (int byte = leadByte; byte != EOF && byte != '='; byte = std::getc(stream))
        if (byte != ' ') key.Add(byte);
    return key.Take();
}

// From just behind the "=" up to the line feed (dropped) or the end of the file.
std::string ReadValue(std::FILE* stream) {
    BoundedText value;
    for (int byte = std::getc(stream); byte != EOF && byte != '\n'; byte = std::getc(stream))
        value.Add(byte);
    return value.Take();
}

}  // namespace

bool IniFile::Read(const std::string& path) {
    // Binary mode: the carriage return of a CR/LF line end belongs to the value it ends.
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) return false;
    Parse();
    file_.reset();
    return true;
}

void IniFile::Parse() {
    std::FILE* stream = file_.get();
    for (;;) {
        int lead = SkipSpaces(stream);
        if (lead == EOF || lead == 0) return;
        if (lead == '\n' || lead == '\r') continue;
        if (lead == ';') {
            SkipComment(stream);
        } else if (lead == '[') {
            PushSection(ReadSectionName(stream));
        } else {
            std::string key = ReadKey(stream, lead);
            std::string value = ReadValue(stream);
            // Lines before the file's first header go to the section the document held before;
            // with no section at all they are dropped.
            if (firstSection_) firstSection_->AddEntry(std::move(key), std::move(value));
        }
    }
}

bool IniFile::Write(const std::string& path) { return WriteWithMode(path, "w"); }

bool IniFile::WriteNew(const std::string& path) { return WriteWithMode(path, "wx"); }

bool IniFile::WriteWithMode(const std::string& path, const char* mode) {
    file_.reset(std::fopen(path.c_str(), mode));
    if (!file_) return false;
    for (const IniSection* section = firstSection_.get(); section != nullptr;
         section = section->next.get()) {
        std::fprintf(file_.get(), "[%s]\n", section->name.c_str());
        section->WriteEntries(file_.get());
    }
    // A full disk shows only when the buffered bytes are flushed, so the close is checked too.
    bool written = std::fflush(file_.get()) == 0 && std::ferror(file_.get()) == 0;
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
