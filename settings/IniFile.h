#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "settings/IniSection.h"
#include "settings/IniTextReader.h"

namespace tessmirel {

// The in-memory settings document and its text format: "[name]" header lines and "key =value"
// lines of 8-bit text. Sections are held newest first and may repeat, as may keys within a
// section; every lookup takes the first exact match in list order. Used from one thread at a
// time.
class IniFile {
public:
    // The most characters a section name, a key or a value keeps when read from a file; longer
    // text is cut there and the rest of it dropped.
    static constexpr std::size_t kMaxReadLength = IniTextReader::kMaxTextLength;

    IniFile() = default;
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Parses the file into this document, adding to what it holds. False, with the document
    // unchanged, when the file does not open; any content is accepted.
    bool Read(const std::string& path);
    // Parses a settings text (IniTextReader's rules) into this document, adding to what it
    // holds.
    void ReadText(std::span<const std::uint8_t> text);
    // Writes the whole document, creating or truncating the file. False when the file does not
    // open or not every byte reached it.
    bool Write(const std::string& path);
    // As Write, into a file that must not exist yet (nothing is followed or truncated).
    bool WriteNew(const std::string& path);

    // The value of `key` in the first section named `section`; false with `value` untouched when
    // either is missing. Only that first section is searched.
    bool GetValue(std::string_view section, std::string_view key, std::string& value) const;
    // Adds the section when it is missing and puts a new entry at the front of it; older entries
    // of the same key stay behind it. Always true.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    // Puts a new, empty section at the front; false, changing nothing, when one of that name
    // exists.
    bool AddSection(std::string_view name);
    // The first section of that name; false when there is none.
    bool FindSection(std::string_view name, IniSection*& section) const;

    // The front section, for walks over the whole document; null while it is empty.
    const IniSection* FirstSection() const { return firstSection_.get(); }

private:
    struct FileCloser {
        void operator()(std::FILE* stream) const { std::fclose(stream); }
    };
    using FileStream = std::unique_ptr<std::FILE, FileCloser>;

    bool WriteWithMode(const std::string& path, bool exclusive);
    // A new section of that name at the front, also when the name exists already.
    void PushSection(std::string name);

    // The file being read or written; open only while Read or Write runs.
    FileStream file_;
    std::unique_ptr<IniSection> firstSection_;
};

}  // namespace tessmirel
