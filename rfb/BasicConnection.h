#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rfb/ClientConnection.h"

namespace tessmirel {

// Serves every viewer that did not answer the version exchange with 3.4: the whole screen as one
// rectangle, pushed by the update thread and sent by the connection's sender, waiting for the
// socket in steps of 5 seconds ("#41") while it takes nothing.
class BasicConnection final : public ClientConnection {
public:
    BasicConnection(std::uint8_t encoding, std::int32_t securityType, std::string password,
                    std::string desktopName, std::shared_ptr<FrameBuffer> frameBuffer,
                    const ConnectionServices& services);
    ~BasicConnection() override;

    bool Start(platform::Socket socket) override;
    bool HandleMessage(std::uint8_t& messageType) override;

protected:
    bool TransmitUpdate(std::span<const std::uint8_t> head, UpdateParts parts) override;
};

}  // namespace tessmirel
