#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rfb/ClientConnection.h"

namespace tessmirel {

// Serves a viewer of the 3.4 dialect: updates as one header and one block, and file transfer.
class ExtendedConnection final : public ClientConnection {
public:
    ExtendedConnection(std::uint8_t encoding, std::int32_t securityType, std::string password,
                       std::string desktopName, std::unique_ptr<FrameBuffer> frameBuffer,
                       const ConnectionServices& services);
    ~ExtendedConnection() override;

    bool Start(platform::Socket socket) override;
    int SendUpdate() override;
    bool HandleMessage(std::uint8_t& messageType) override;
};

}  // namespace tessmirel
