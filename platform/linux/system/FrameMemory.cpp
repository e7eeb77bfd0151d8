#include "platform/linux/system/FrameMemory.h"

#include <malloc.h>

namespace tessmirel::platform {

namespace {

// The allocator's own starting value; fixing it switches its upward adjustment off.
constexpr int kLargeBlockThreshold = 128 * 1024;

}  // namespace

void KeepLargeBuffersMapped() { mallopt(M_MMAP_THRESHOLD, kLargeBlockThreshold); }

}  // namespace tessmirel::platform
