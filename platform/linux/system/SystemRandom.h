#pragma once

#include "platform/RandomSource.h"

namespace tessmirel::platform {

// The kernel's random generator (getrandom).
class SystemRandom final : public RandomSource {
public:
    bool Fill(std::uint8_t* data, std::size_t size) override;
};

}  // namespace tessmirel::platform
