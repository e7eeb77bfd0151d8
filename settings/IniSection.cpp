#include "settings/IniSection.h"

namespace tessmirel {

IniEntry::~IniEntry() {
    // Each step takes the following node out before the current one is freed, so every node is
    // freed with an empty tail.
    while (next) next = std::move(next->next);
}

IniSection::~IniSection() {
    while (next) next = std::move(next->next);
}

void IniSection::AddEntry(std::string key, std::string value) {
    auto entry = std::make_unique<IniEntry>();
    entry->key = std::move(key);
    entry->value = std::move(value);
    entry->next = std::move(firstEntry);
    firstEntry = std::move(entry);
}

bool IniSection::GetValue(std::string_view key, std::string& value) const {
    for (const IniEntry* entry = firstEntry.get(); entry != nullptr; entry = entry->next.get()) {
        if (entry->key == key) {
            value = entry->value;
            return true;
        }
    }
    return false;
}

void IniSection::WriteEntries(std::FILE* stream) const {
    for (const IniEntry* entry = firstEntry.get(); entry != nullptr; entry = entry->next.get())
        std::fprintf(stream, "%s =%s\n", entry->key.c_str(), entry->value.c_str());
}

}  // namespace tessmirel
