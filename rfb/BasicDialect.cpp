#include "rfb/BasicDialect.h"

#include "log/DebugLog.h"

namespace tessmirel {

bool BasicDialect::ReceiveClientInit(std::uint8_t& flag) {
    return context_.stream.ReceiveOnce(&flag, 1) == 1;
}

bool BasicDialect::TransmitUpdate(std::span<const std::uint8_t> head, UpdateParts parts) {
    using SendEnd = SocketStream::SendEnd;
    const std::size_t packageSize = PartsSize(parts);
    bool headerSent = false;
    const SendEnd end = SendUpdateParts(context_.stream, head, parts, true, [&] {
        headerSent = true;
        context_.services.log.Write(FormatLogLine("#40 FBUpdate: package size:%zu\n", packageSize));
    });
    switch (end) {
        case SendEnd::Sent:
            return true;
        case SendEnd::Stalled:
            return false;  // its line is written
        case SendEnd::WaitFailed:
            context_.services.log.Write(headerSent
                                            ? "#4: Send error transmitting update image data\n"
                                            : "#1: Error sending fb update header");
            return false;
        case SendEnd::SendFailed:
            context_.services.log.Write(headerSent
                                            ? "#2: Send error while sending update image data\n"
                                            : "#1: Error sending fb update header");
            return false;
    }
    return false;
}

}  // namespace tessmirel
