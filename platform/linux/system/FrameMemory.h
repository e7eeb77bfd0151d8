#pragma once

namespace tessmirel::platform {

// Keeps frame-sized buffers out of the allocator's pools. Every viewer's handshake starts a
// screen source (a frame and a capture, a megabyte or more each) on a thread of its own and
// drops it when the server's shared source serves instead; with the allocator's moving
// threshold those blocks, once freed, stay resident in per-thread pools and the process grows
// by most of a megabyte per viewer. A fixed threshold maps every large block on its own and
// hands it back at once. Called once at start-up, before any thread exists.
void KeepLargeBuffersMapped();

}  // namespace tessmirel::platform
