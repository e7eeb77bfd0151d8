// File commands: create a directory, delete a file, rename.
#include "rfb/ExtendedConnection.h"

namespace tessmirel {

void ExtendedConnection::HandleCommand(const FileTransferHeader& header, Payload payload) {
    platform::DeviceFiles* files = Files();
    switch (header.parameter) {
        case ft::kCreateDirectory: {
            bool made = files != nullptr && files->CreateDirectory(PayloadPath(payload, currentDirectory));
            SendFileTransferMessage(ft::kCommandResult, ft::kCreateDirectoryResult,
                                    made ? 0 : ft::kFailed, kResultPayload);
            break;
        }
        case ft::kDeleteFile: {
            bool deleted = files != nullptr && files->DeleteFile(PayloadPath(payload, currentDirectory));
            SendFileTransferMessage(ft::kCommandResult, ft::kDeleteFileResult,
                                    deleted ? 0 : ft::kFailed);
            break;
        }
        case ft::kRename: {
            auto [from, to] = RenamePaths(payload, currentDirectory);
            if (files != nullptr && files->MoveFileReplacing(from, to)) {
                SendFileTransferMessage(ft::kCommandResult, ft::kRenameResult, 0, kResultPayload);
            } else {
                SendFileTransferMessage(ft::kCommandResult, ft::kRenameResult, ft::kFailed);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace tessmirel
