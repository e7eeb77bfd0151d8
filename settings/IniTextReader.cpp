#include "settings/IniTextReader.h"

#include <utility>

namespace tessmirel {

namespace {

// Text kept up to IniTextReader::kMaxTextLength characters. A 0x00 byte ends the text where it
// stands; the bytes after it (like those beyond the length) are consumed by the caller but not
// kept.
class BoundedText {
public:
    void Add(int byte) {
        if (ended_) return;
        if (byte == 0 || text_.size() == IniTextReader::kMaxTextLength) {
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

}  // namespace

std::optional<IniItem> IniTextReader::Next() {
    while (!ended_) {
        const int lead = SkipSpaces();
        if (lead == kEnd || lead == 0) {
            ended_ = true;
            break;
        }
        if (lead == '\n' || lead == '\r') continue;
        if (lead == ';') {
            SkipComment();
        } else if (lead == '[') {
            return IniItem{IniItem::Kind::Section, ReadSectionName(), std::string()};
        } else {
            std::string key = ReadKey(lead);
            return IniItem{IniItem::Kind::Entry, std::move(key), ReadValue()};
        }
    }
    return std::nullopt;
}

int IniTextReader::SkipSpaces() {
    int byte = Get();
    while (byte == ' ') byte = Get();
    return byte;
}

void IniTextReader::SkipComment() {
    int byte = Get();
    while (byte != kEnd && byte != '\n') byte = Get();
}

// Everything up to the next "]" (dropped) or the end of the text, line ends included.
std::string IniTextReader::ReadSectionName() {
    BoundedText name;
    for (int byte = Get(); byte != kEnd && byte != ']'; byte = Get()) name.Add(byte);
    return name.Take();
}

// From the lead byte up to the first "=" (dropped) or the end of the text, spaces left out.
std::string IniTextReader::ReadKey(int leadByte) {
    BoundedText key;
    for (int byte = leadByte; byte != kEnd && byte != '='; byte = Get())
        if (byte != ' ') key.Add(byte);
    return key.Take();
}

// From just behind the "=" up to the line feed (dropped) or the end of the text.
std::string IniTextReader::ReadValue() {
    BoundedText value;
    for (int byte = Get(); byte != kEnd && byte != '\n'; byte = Get()) value.Add(byte);
    return value.Take();
}

}  // namespace tessmirel
