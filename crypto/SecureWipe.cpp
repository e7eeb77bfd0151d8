#include "crypto/SecureWipe.h"

namespace tessmirel {

void SecureWipe(void* data, std::size_t size) {
    // Stores through a volatile pointer are observable behaviour, so they survive even when
    // the buffer is dead right after the call.
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

}  // namespace tessmirel
