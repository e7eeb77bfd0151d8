#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace tessmirel {

// One key/value pair of a section: a node of a list that grows at its front.
struct IniEntry {
    // Unlinks the rest of the list node by node, so a section of any length is destroyed
    // without one nested destructor call per entry.
    ~IniEntry();

    std::unique_ptr<IniEntry> next;
    std::string key;
    std::string value;
};

// A named section of the settings document: a node of the document's list of sections. The
// entries are held newest first; lookups take the first exact match, which is the newest.
struct IniSection {
    ~IniSection();

    // Puts a new entry at the front. It checks nothing: an entry with the same key stays behind
    // it, hidden from GetValue but still written.
    void AddEntry(std::string key, std::string value);
    // The value of the first entry whose key matches exactly (case-sensitive, whole text); false
    // with `value` untouched when there is none.
    bool GetValue(std::string_view key, std::string& value) const;
    // One "key =value" line per entry, front to back.
    void WriteEntries(std::FILE* stream) const;

    std::unique_ptr<IniSection> next;
    std::string name;
    std::unique_ptr<IniEntry> firstEntry;
};

}  // namespace tessmirel
