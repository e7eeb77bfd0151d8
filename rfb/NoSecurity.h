#pragma once

#include "rfb/SecurityType.h"

namespace tessmirel {

// Security type 1: nothing to exchange; every viewer is accepted.
class NoSecurity final : public SecurityType {
  public:
    std::uint8_t Number() const override { return 1; }
    bool Guarded() const override { return false; }
    bool ResultIn37() const override { return false; }
    SecurityOutcome Run(SocketStream&) override { return SecurityOutcome::Accepted; }
};

}  // namespace tessmirel
