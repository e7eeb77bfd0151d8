// A settings text through the reader the settings load uses, and a stored password through the
// protected form's decoding. The items must keep the reader's bounds and, written back in the
// file's form, read back the same; a protected form that decodes must be exactly the encoding of
// its bytes, and anything sealed must open again to what it was.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/secrets/ProtectedForm.h"
#include "settings/IniFile.h"
#include "settings/IniTextReader.h"
#include "settings/SettingValues.h"
#include "settings/SettingsFileCheck.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using tessmirel::fuzz::Check;
namespace ts = tessmirel;
namespace tp = tessmirel::platform;

bool Holds(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

std::vector<ts::IniItem> ReadItems(std::span<const std::uint8_t> text) {
    std::vector<ts::IniItem> items;
    ts::IniTextReader reader(text);
    while (std::optional<ts::IniItem> item = reader.Next()) items.push_back(std::move(*item));
    return items;
}

void CheckItem(const ts::IniItem& item) {
    Check(item.name.size() <= ts::IniTextReader::kMaxTextLength, "a name beyond 255");
    Check(item.value.size() <= ts::IniTextReader::kMaxTextLength, "a value beyond 255");
    Check(!Holds(item.name, '\0') && !Holds(item.value, '\0'), "a text holds a zero byte");
    if (item.kind == ts::IniItem::Kind::Section) {
        Check(!Holds(item.name, ']'), "a section name holds its bracket");
        Check(item.value.empty(), "a section has a value");
        return;
    }
    Check(!Holds(item.name, ' ') && !Holds(item.name, '='), "a key holds a space or =");
    Check(!Holds(item.value, '\n'), "a value holds a line feed");
    if (!item.name.empty())
        Check(std::string_view("\n\r;[").find(item.name[0]) == std::string_view::npos,
              "a key starts where no key can");
}

// The items as the file holds them: "[name]" and "key =value" lines.
std::string Written(const std::vector<ts::IniItem>& items) {
    std::string text;
    for (const ts::IniItem& item : items) {
        if (item.kind == ts::IniItem::Kind::Section)
            text += "[" + item.name + "]\n";
        else
            text += item.name + " =" + item.value + "\n";
    }
    return text;
}

void CheckDocument(std::span<const std::uint8_t> text, std::size_t itemCount) {
    ts::IniFile document;
    document.ReadText(text);
    std::size_t held = 0;
    for (const ts::IniSection* section = document.FirstSection(); section != nullptr;
         section = section->next.get()) {
        ++held;
        for (const ts::IniEntry* entry = section->firstEntry.get(); entry != nullptr;
             entry = entry->next.get()) {
            ++held;
            Check(entry->key.size() <= ts::IniFile::kMaxReadLength, "a stored key beyond 255");
        }
    }
    Check(held <= itemCount, "the document holds more than the text gave");
}

const tp::SecretKey& FixedKey() {
    static tp::SecretKey key;
    static bool filled = [] {
        for (std::size_t i = 0; i < key.bytes.size(); ++i)
            key.bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        return true;
    }();
    (void)filled;
    return key;
}

void CheckStoredPassword(std::string_view value) {
    const std::string_view stored = ts::TrimWhiteSpace(value);
    const std::optional<std::vector<std::uint8_t>> sealed = tp::DecodeProtectedForm(stored);
    if (sealed) {
        Check(tp::HasProtectedMarking(stored), "a form without the marking decoded");
        Check(tp::EncodeProtectedForm(*sealed) == stored, "a decoded form encodes otherwise");
        // Damaged or foreign bytes must be refused, never opened to anything.
        (void)tp::OpenSealedSecret(*sealed, FixedKey());
    }
    std::array<std::uint8_t, 24> nonce{};
    std::copy_n(stored.begin(), std::min(stored.size(), nonce.size()), nonce.begin());
    const std::string form = tp::EncodeProtectedForm(tp::SealSecret(stored, nonce, FixedKey()));
    Check(ts::TrimWhiteSpace(form) == form && !Holds(form, '\n'), "a form with white space");
    const std::optional<std::vector<std::uint8_t>> again = tp::DecodeProtectedForm(form);
    Check(again.has_value(), "a fresh form does not decode");
    const std::optional<std::string> opened = tp::OpenSealedSecret(*again, FixedKey());
    Check(opened.has_value() && *opened == stored, "a sealed password does not open to itself");
    if (!again->empty()) {
        std::vector<std::uint8_t> damaged = *again;
        damaged[damaged.size() / 2] ^= 0x01;
        Check(!tp::OpenSealedSecret(damaged, FixedKey()).has_value(), "damaged bytes opened");
    }
}

// The line check that decides whether a settings file is served: any bytes, a bounded answer that
// names a line and never carries the file's text (a password may stand there).
void CheckLineCheck(std::span<const std::uint8_t> text) {
    const std::optional<std::string> problem =
        ts::FindUnreadableLine(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    if (!problem) return;
    Check(problem->rfind("line ", 0) == 0, "a reason that names no line");
    Check(problem->size() <= 96, "a reason long enough to quote the line");
}

// The repeated-key check: any bytes, a bounded answer that names two lines in order.
void CheckRepeatedKeys(std::span<const std::uint8_t> text) {
    const std::optional<std::string> repeated =
        ts::FindRepeatedKey(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), "Tessmirel");
    if (!repeated) return;
    Check(repeated->find(" is given twice (lines ") != std::string::npos, "a reason that names no lines");
    Check(repeated->size() <= 96, "a reason long enough to quote the line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> text(data, size);
    const std::vector<ts::IniItem> items = ReadItems(text);
    Check(items.size() <= size, "more items than bytes");
    for (const ts::IniItem& item : items) CheckItem(item);
    const std::string written = Written(items);
    const std::vector<ts::IniItem> reread = ReadItems(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(written.data()), written.size()));
    Check(reread == items, "the items written back read otherwise");
    CheckDocument(text, items.size());
    CheckLineCheck(text);
    CheckRepeatedKeys(text);

    CheckStoredPassword(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const ts::IniItem& item : items)
        if (item.kind == ts::IniItem::Kind::Entry && item.name == "Password")
            CheckStoredPassword(item.value);
    return 0;
}
