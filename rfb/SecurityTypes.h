#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/RandomSource.h"
#include "rfb/PasswordCheck.h"
#include "rfb/SecurityType.h"

namespace tessmirel {

// The security types the server offers for its Security setting, in its order of preference:
// 1 (None) gives None, 2 (password) gives VNC Authentication. Encrypted types come here.
// Anything else gives VNC Authentication, so no unknown setting ever lets a viewer in without
// a password. `password` is borrowed for the types' lives.
std::vector<std::unique_ptr<SecurityType>> OfferedSecurityTypes(std::int32_t securitySetting,
                                                                std::string_view password,
                                                                SharedCipher& cipher,
                                                                platform::RandomSource* random);

}  // namespace tessmirel
