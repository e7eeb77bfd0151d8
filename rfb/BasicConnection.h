#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "rfb/ClientConnection.h"

namespace tessmirel {

// Serves every viewer that did not answer the version exchange with 3.4: the whole screen as one
// rectangle, pushed by the update thread, sent in 1500-byte pieces after a writability wait.
class BasicConnection final : public ClientConnection {
public:
    BasicConnection(std::uint8_t encoding, std::int32_t securityType, std::string password,
                    std::string desktopName, std::unique_ptr<FrameBuffer> frameBuffer,
                    const ConnectionServices& services);
    ~BasicConnection() override;

    bool Start(platform::Socket socket) override;
    int SendUpdate() override;
    bool HandleMessage(std::uint8_t& messageType) override;

private:
    int SendRequestedUpdate();
    // The update's data in 1500-byte pieces, each after a writability wait of at most 5 seconds;
    // false (and closed) on failure.
    bool SendPieces(std::span<const std::uint8_t> package);

    // Updates sent to the end since the connection was created.
    std::int32_t updateCount_ = 0;
};

}  // namespace tessmirel
