// Directory browsing of the file transfer: the drive list, the current directory and listings.
#include "rfb/ExtendedConnection.h"

#include <vector>

namespace tessmirel {

std::string ExtendedConnection::ChangeDirectory(std::string_view current, std::string_view text) {
    if (text == "C:\\") return "\\";
    std::size_t bracket = text.find(']');
    if (bracket != std::string_view::npos) {
        // The viewer sends back the listing head it received and the name it chose after it.
        std::string descended = std::string(current) + std::string(text.substr(bracket + 1));
        if (descended.size() > ft::kMaxDirectoryLength) return std::string(current);
        return descended;
    }
    // Up one level: cut behind the nearest backslash before the last character.
    if (current.size() < 2) return "\\";
    std::size_t cut = current.rfind('\\', current.size() - 2);
    if (cut == std::string_view::npos) return "\\";
    return std::string(current.substr(0, cut + 1));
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
    for (const platform::FileEntry& entry : entries) {
        const auto record = EncodeEntryRecord(entry);
        if (!SendFileTransferMessage(ft::kDirectoryAnswer, ft::kListingEntry, 0, record)) return;
    }
    SendFileTransferMessage(ft::kDirectoryAnswer, ft::kListingEnd, 0);
}

}  // namespace tessmirel
