#pragma once

#include <string_view>

namespace tessmirel::platform {

// The Content-Type for a served file, by its name's extension (case-insensitive). Scripts must be
// text/javascript: browsers refuse module scripts of any other type.
std::string_view ContentTypeFor(std::string_view fileName);

}  // namespace tessmirel::platform
