#include "rfb/SecurityTypes.h"

#include "rfb/NoSecurity.h"
#include "rfb/VeNCryptSecurity.h"
#include "rfb/VncAuthentication.h"

namespace tessmirel {

std::vector<std::unique_ptr<SecurityType>> OfferedSecurityTypes(std::int32_t securitySetting,
                                                                std::string_view password,
                                                                const ConnectionServices& services) {
    std::vector<std::unique_ptr<SecurityType>> types;
    SharedCipher& cipher = services.cipher;
    platform::RandomSource* random = services.platform.random.get();
    if (services.tls != nullptr) {
        types.push_back(std::make_unique<VeNCryptSecurity>(*services.tls, securitySetting != 1, password, cipher,
                                                           random, services.log));
        if (services.tlsRequired) return types;
    }
    if (securitySetting == 1) {
        types.push_back(std::make_unique<NoSecurity>());
    } else {
        types.push_back(std::make_unique<VncAuthentication>(password, cipher, random));
    }
    return types;
}

}  // namespace tessmirel
