#pragma once

#include <string_view>

#include "platform/RandomSource.h"
#include "rfb/PasswordCheck.h"
#include "rfb/SecurityType.h"

namespace tessmirel {

// Security type 2: a 16-byte challenge from the strong random source, the viewer's 16-byte
// response, checked with DES under the password key. The password is borrowed for the
// object's life, which ends with the handshake.
class VncAuthentication final : public SecurityType {
  public:
    VncAuthentication(std::string_view password, SharedCipher& cipher,
                      platform::RandomSource* random)
        : password_(password), cipher_(cipher), random_(random) {}

    std::uint8_t Number() const override { return 2; }
    bool Guarded() const override { return true; }
    bool ResultIn37() const override { return true; }
    // Abandoned when no random challenge can be made (nothing is sent then) or the response
    // did not arrive whole.
    SecurityOutcome Run(SocketStream& stream) override;

  private:
    std::string_view password_;
    SharedCipher& cipher_;
    platform::RandomSource* random_;
};

}  // namespace tessmirel
