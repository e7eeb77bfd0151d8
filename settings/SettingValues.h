#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessmirel {

// The conversions between the settings file's texts and the record's fields.

// The text without white space (space, tab, line feed, vertical tab, form feed, carriage
// return) at either end.
std::string_view TrimWhiteSpace(std::string_view text);

// A number as the settings file holds it: white space at both ends removed, then an optional
// sign and the decimal digits up to the first other character. No leading digits give 0; a
// number beyond the 32-bit range gives the nearest end of that range.
std::int32_t ParseNumber(std::string_view text);

// Decimal digits, with a leading minus sign for a negative value.
std::string FormatNumber(std::int32_t number);

// Equality that treats the ASCII letters A-Z and a-z alike; other bytes must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace tessmirel
