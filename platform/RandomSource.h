#pragma once

#include <cstddef>
#include <cstdint>

namespace tessmirel::platform {

// A cryptographically strong random generator.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Fills size bytes; false when the generator failed (the bytes are then unusable).
    virtual bool Fill(std::uint8_t* data, std::size_t size) = 0;
};

}  // namespace tessmirel::platform
