#pragma once

#include <atomic>
#include <cstdint>

struct _rfbClient;

namespace tessmirel::bench {

// The libvncclient side that the benchmarks' viewers share: 32 bits per pixel, "hextile raw",
// no remote cursor, no new framebuffer sizes.

// libvncclient writes its messages through process-wide pointers: call once, before any
// viewer's thread runs.
void SilenceViewerLibrary();

// A client of 127.0.0.1:port that calls onUpdate after every whole update, with `owner` to be
// had from ViewerOwner; `prepare`, when given, adjusts the client before it connects. Null when
// it could not connect (the library has freed it then).
_rfbClient* ConnectViewerClient(std::uint16_t port, void (*onUpdate)(_rfbClient*), void* owner,
                                void (*prepare)(_rfbClient*) = nullptr);
// The owner given to ConnectViewerClient.
void* ViewerOwner(_rfbClient* client);
// Handles the server's messages, looking at `stop` at least every tenth of a second, until it is
// set or the connection fails or is closed.
void HandleViewerMessages(_rfbClient* client, const std::atomic<bool>& stop);
// Frees the client and its framebuffer; null does nothing.
void FreeViewerClient(_rfbClient* client);

}  // namespace tessmirel::bench
