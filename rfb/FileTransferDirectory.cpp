// Directory browsing of the file transfer: the drive list, the current directory and listings.
#include "rfb/ExtendedConnection.h"

#include <vector>

#include "rfb/FileTransferAnswers.h"
#include "rfb/FileTransferLogLines.h"

namespace tessmirel {

std::string ExtendedConnection::ChangeDirectory(std::string_view current, std::string_view text) {
    return ChangedDirectory(current, text);
}

void ExtendedConnection::HandleDirectoryRequest(const FileTransferHeader& header, Payload payload) {
    if (header.parameter == ft::kListDrives) {
        SendFileTransferMessage(ft::kDirectoryAnswer, ft::kDriveList, 0, kDriveListPayload);
        return;
    }
    if (header.parameter != ft::kListDirectory) return;
    currentDirectory = ChangeDirectory(currentDirectory, PayloadText(payload));
    SendListing();
}

void ExtendedConnection::SendListing() {
    const std::string head = "[" + currentDirectory + "]";
    if (!SendFileTransferMessage(ft::kDirectoryAnswer, ft::kListingHead, 0, AsBytes(head))) return;
    std::vector<platform::FileEntry> entries;
    if (Files() != nullptr) entries = Files()->FindFiles(currentDirectory);
    services.log.Write(ListingLogLine(currentDirectory, entries.size()));
    const FileTransferDialect dialect = services.fileTransfer;
    for (const platform::FileEntry& entry : entries) {
        const auto record = EncodeEntryRecord(entry);
        if (!SendFileTransferMessage(ft::kDirectoryAnswer, ListingEntryParameter(dialect), 0, record))
            return;
    }
    SendFileTransferMessage(ft::kDirectoryAnswer, ListingEndParameter(dialect), 0);
}

}  // namespace tessmirel
