#pragma once

#include <cstddef>

namespace tessmirel {

// Overwrites `size` bytes at `data` with zeros in a way the optimiser may not drop, for key
// material and other secrets whose buffers are about to go out of scope.
void SecureWipe(void* data, std::size_t size);

}  // namespace tessmirel
