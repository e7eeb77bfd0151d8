#include "server/WebViewerAdoption.h"

#include <utility>

namespace tessmirel {

void WebViewerAdoption::AdoptViewer(platform::Socket socket, const std::string& peerAddress) {
    AdoptOptions options;
    options.preferHextileWhenListed = true;
    options.peerAddress = peerAddress;
    server_.AdoptSocket(std::move(socket), options);
}

}  // namespace tessmirel
