#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessmirel {

// What a page reads back from a box: at most this many characters.
inline constexpr std::size_t kDialogTextLimit = 255;

// The text cut to at most kDialogTextLimit characters (UTF-8 sequences are kept whole).
std::string LimitDialogText(std::string_view text);

// A box's text as a number: leading white space skipped, an optional sign, then decimal digits
// up to the first other character; no digits give 0. Values beyond 32 bits saturate.
std::int32_t DialogTextToNumber(std::string_view text);

}  // namespace tessmirel
