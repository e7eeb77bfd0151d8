#include "rfb/SecurityTypes.h"

#include "rfb/NoSecurity.h"
#include "rfb/VncAuthentication.h"

namespace tessmirel {

std::vector<std::unique_ptr<SecurityType>> OfferedSecurityTypes(std::int32_t securitySetting,
                                                                std::string_view password,
                                                                SharedCipher& cipher,
                                                                platform::RandomSource* random) {
    std::vector<std::unique_ptr<SecurityType>> types;
    if (securitySetting == 1) {
        types.push_back(std::make_unique<NoSecurity>());
    } else {
        types.push_back(std::make_unique<VncAuthentication>(password, cipher, random));
    }
    return types;
}

}  // namespace tessmirel
