#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tessmirel {

// One section header or one key/value line of a settings text, in the order of the text.
struct IniItem {
    enum class Kind { Section, Entry };
    Kind kind = Kind::Entry;
    // The section's name, or the entry's key.
    std::string name;
    // The entry's value; empty for a section.
    std::string value;
    bool operator==(const IniItem&) const = default;
};

// Reads the items of a settings text one at a time, by the file's reading rules: spaces before
// a line are skipped; blank lines and the carriage return of a CR/LF end are dropped; ";" starts
// a comment line; "[" a section name running to the next "]" (line ends included); anything else
// a key running to the first "=" (spaces dropped, line ends kept) and then a value to the line
// feed. A 0x00 byte where a line would begin ends the text; inside a name, key or value it cuts
// that text there. Each text keeps at most kMaxTextLength characters, the rest is consumed and
// dropped. Any bytes give some items; every item consumes at least one byte.
//
// A value type over borrowed bytes: the span must outlive the reader. No allocation beyond the
// item returned.
class IniTextReader {
public:
    static constexpr std::size_t kMaxTextLength = 255;

    explicit IniTextReader(std::span<const std::uint8_t> text) : text_(text) {}

    // The next item; nullopt at the end of the text (or at a 0x00 lead byte).
    std::optional<IniItem> Next();

private:
    static constexpr int kEnd = -1;

    int Get() { return position_ < text_.size() ? text_[position_++] : kEnd; }
    int SkipSpaces();
    void SkipComment();
    std::string ReadSectionName();
    std::string ReadKey(int leadByte);
    std::string ReadValue();

    std::span<const std::uint8_t> text_;
    std::size_t position_ = 0;
    bool ended_ = false;
};

}  // namespace tessmirel
