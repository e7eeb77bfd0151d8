// Uploads: an offer opens the transfer file, blocks append to it, end of file or abort close it.
#include <zlib.h>

#include <vector>

#include "rfb/ExtendedConnection.h"
#include "server/DebugLog.h"

namespace tessmirel {

void ExtendedConnection::HandleFileOffer(const FileTransferHeader&, Payload payload) {
    // Updates are held from here to the answer; an update already on the wire ends first.
    SetUpdatesEnabled(false);
    { std::lock_guard<std::mutex> waitForUpdate(sendLock); }
    services.log.Write("#VNCv3_6 <- FileTransferOfferMsg\n");
    if (!ReadU32(offerWord)) return;

    const std::string path = OfferPath(payload);
    // A file still open from an earlier offer is closed before the new one takes its place, so
    // it is neither leaked nor left open while its successor is created.
    transferFile.reset();
    if (Files() != nullptr) transferFile = Files()->CreateForWriting(path);
    if (transferFile) {
        SendFileTransferMessage(ft::kOfferAnswer, 0, offerWord, AsBytes(path));
    } else {
        SendFileTransferMessage(ft::kOfferAnswer, 0, 0);
        services.log.Write("#VNCv3_6 cannot create file!\n");
    }
}

void ExtendedConnection::HandleFilePacket(const FileTransferHeader& header, Payload payload) {
    if (!transferFile) {
        services.log.Write("#VNCv3_6 decompress data failed!\n");
        return;
    }
    Payload block = payload;
    std::vector<std::uint8_t> inflated;
    if (header.size == ft::kCompressed) {
        inflated.resize(ft::kInflateLimit);
        uLongf length = inflated.size();
        // More output than the buffer holds fails like corrupt data does.
        if (uncompress(inflated.data(), &length, payload.data(), payload.size()) != Z_OK) {
            services.log.Write("#VNCv3_6 decompress data failed!\n");
            return;
        }
        block = Payload(inflated.data(), length);
    }
    if (!transferFile->Write(block.data(), block.size()))
        services.log.Write("#VNCv3_6 write to file failed!\n");
}

void ExtendedConnection::HandleEndOfFile(const FileTransferHeader&) {
    services.log.Write("#VNCv3_6 <- EndOfFileMsg\n");
    SetUpdatesEnabled(true);
    transferFile.reset();
}

void ExtendedConnection::HandleAbort(const FileTransferHeader& header) {
    if (header.parameter == ft::kQuery) {
        SendFileTransferMessage(ft::kQueryAnswer, 0, 1);
        return;
    }
    services.log.Write("#VNCv3_6 <- AbortFileTransferMsg\n");
    SetUpdatesEnabled(true);
    // What was written so far stays on the device.
    transferFile.reset();
}

}  // namespace tessmirel
