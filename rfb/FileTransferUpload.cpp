// Uploads, all or nothing: an offer opens a replacement for the file, blocks append to it, the
// end of file puts it in the file's place in one step, and anything else (an abort, a new offer,
// a closed connection, a block that is lost) discards it and leaves the file as it was.
//
// The protocol has no answer to a block or to the end of file, so a viewer takes an upload for
// done unless something stops it. When a block cannot be kept (it does not decompress, or the
// write fails, a full disk among the causes), or the finished file cannot be put in place, the
// upload cannot end whole any more: the connection is closed, which the viewer reports as a
// failed transfer, instead of letting it believe that a file arrived which did not.
#include <zlib.h>

#include <vector>

#include "rfb/ExtendedConnection.h"
#include "rfb/FileTransferAnswers.h"
#include "log/DebugLog.h"

namespace tessmirel {

void ExtendedConnection::HandleFileOffer(const FileTransferHeader&, Payload payload) {
    // Updates are held from here to the answer; an update already on the wire ends first.
    SetUpdatesEnabled(false);
    { std::lock_guard<std::mutex> waitForUpdate(sendLock); }
    services.log.Write("#VNCv3_6 <- FileTransferOfferMsg\n");
    if (!ReadU32(offerWord)) return;

    const std::string path = OfferPath(payload, currentDirectory);
    // An upload still open from an earlier offer never ended: it is discarded before its
    // successor is created.
    transferFile.reset();
    droppedBlockLogged = false;
    if (Files() != nullptr) transferFile = Files()->CreateReplacement(path);
    if (transferFile) {
        SendFileTransferMessage(ft::kOfferAnswer, 0, offerWord, AsBytes(path));
    } else {
        SendFileTransferMessage(ft::kOfferAnswer, 0, RefusedOfferSize(services.fileTransfer));
        services.log.Write("#VNCv3_6 cannot create file!\n");
    }
}

void ExtendedConnection::HandleFilePacket(const FileTransferHeader& header, Payload payload) {
    if (!transferFile) {
        // A refused upload goes on arriving block by block, hundreds of them for a large file:
        // its blocks are dropped with one line, not one each.
        if (!droppedBlockLogged) services.log.Write("#VNCv3_6 decompress data failed!\n");
        droppedBlockLogged = true;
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
            AbandonUpload();
            return;
        }
        block = Payload(inflated.data(), length);
    }
    if (!transferFile->Write(block.data(), block.size())) {
        services.log.Write("#VNCv3_6 write to file failed!\n");
        AbandonUpload();
    }
}

void ExtendedConnection::HandleEndOfFile(const FileTransferHeader&) {
    services.log.Write("#VNCv3_6 <- EndOfFileMsg\n");
    SetUpdatesEnabled(true);
    droppedBlockLogged = false;
    if (!transferFile) return;
    std::unique_ptr<platform::ReplacementFile> finished = std::move(transferFile);
    if (!finished->Commit()) {
        services.log.Write("#VNCv3_6 write to file failed!\n");
        Close();
    }
}

void ExtendedConnection::AbandonUpload() {
    transferFile.reset();
    Close();
}

void ExtendedConnection::HandleAbort(const FileTransferHeader& header) {
    if (header.parameter == ft::kQuery) {
        SendFileTransferMessage(ft::kQueryAnswer, 0, 1);
        return;
    }
    services.log.Write("#VNCv3_6 <- AbortFileTransferMsg\n");
    SetUpdatesEnabled(true);
    droppedBlockLogged = false;
    // What was written so far is discarded; the file keeps its earlier content.
    transferFile.reset();
}

}  // namespace tessmirel
