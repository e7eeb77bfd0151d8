#include "rfb/BasicConnection.h"

#include <span>

#include "log/DebugLog.h"

namespace tessmirel {

BasicConnection::BasicConnection(std::uint8_t encodingNumber, std::int32_t security,
                                 std::string passwordText, std::string name,
                                 std::shared_ptr<FrameBuffer> source,
                                 const ConnectionServices& connectionServices)
    : ClientConnection(encodingNumber, security, std::move(passwordText), std::move(name),
                       std::move(source), connectionServices) {}

BasicConnection::~BasicConnection() { EndReaderThread(); }

bool BasicConnection::Start(platform::Socket newSocket) {
    AdoptStartSocket(std::move(newSocket));
    if (!SendSecurity()) return false;
    if (!ReadClientInit(false)) return false;
    if (!SendServerInit()) return false;
    SetUpdatesEnabled(false);
    return StartReaderThread();
}

bool BasicConnection::HandleMessage(std::uint8_t& messageType) { return DispatchMessage(messageType); }

bool BasicConnection::TransmitUpdate(std::span<const std::uint8_t> head, UpdateParts parts) {
    const std::size_t packageSize = PartsSize(parts);
    bool headerSent = false;
    const SendEnd end = SendUpdateParts(head, parts, true, [&] {
        headerSent = true;
        services.log.Write(FormatLogLine("#40 FBUpdate: package size:%zu\n", packageSize));
    });
    switch (end) {
        case SendEnd::Sent:
            return true;
        case SendEnd::Stalled:
            return false;  // its line is written
        case SendEnd::WaitFailed:
            services.log.Write(headerSent ? "#4: Send error transmitting update image data\n"
                                          : "#1: Error sending fb update header");
            return false;
        case SendEnd::SendFailed:
            services.log.Write(headerSent ? "#2: Send error while sending update image data\n"
                                          : "#1: Error sending fb update header");
            return false;
    }
    return false;
}

}  // namespace tessmirel
