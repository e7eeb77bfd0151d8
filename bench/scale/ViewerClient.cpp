#include "bench/scale/ViewerClient.h"

#include <rfb/rfbclient.h>

#include <cstdlib>
#include <cstring>

namespace tessmirel::bench {
namespace {

void Quiet(const char*, ...) {}

char kEncodings[] = "hextile raw";

// The tag under which a client keeps its owner.
int ownerTag;

}  // namespace

void SilenceViewerLibrary() {
    rfbClientLog = Quiet;
    rfbClientErr = Quiet;
}

rfbClient* ConnectViewerClient(std::uint16_t port, void (*onUpdate)(rfbClient*), void* owner,
                               void (*prepare)(rfbClient*)) {
    rfbClient* client = rfbGetClient(8, 3, 4);
    if (prepare != nullptr) prepare(client);
    client->appData.encodingsString = kEncodings;
    client->appData.useRemoteCursor = FALSE;
    client->canHandleNewFBSize = FALSE;
    std::free(client->serverHost);
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = port;
    rfbClientSetClientData(client, &ownerTag, owner);
    client->FinishedFrameBufferUpdate = onUpdate;
    int argc = 0;
    if (!rfbInitClient(client, &argc, nullptr)) return nullptr;  // rfbInitClient has cleaned it up
    return client;
}

void* ViewerOwner(rfbClient* client) {
    return rfbClientGetClientData(client, &ownerTag);
}

void HandleViewerMessages(rfbClient* client, const std::atomic<bool>& stop) {
    while (!stop.load()) {
        const int ready = WaitForMessage(client, 100000);
        if (ready < 0) break;
        if (ready > 0 && !HandleRFBServerMessage(client)) break;
    }
}

void FreeViewerClient(rfbClient* client) {
    if (client == nullptr) return;
    // The library leaves the framebuffer to the application (its default allocator here).
    std::free(client->frameBuffer);
    client->frameBuffer = nullptr;
    rfbClientCleanup(client);
}

}  // namespace tessmirel::bench
