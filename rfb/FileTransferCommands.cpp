// File commands: create a directory, delete a file, rename.
#include "rfb/ExtendedConnection.h"
#include "rfb/FileTransferAnswers.h"
#include "rfb/FileTransferLogLines.h"

namespace tessmirel {

void ExtendedConnection::HandleCommand(const FileTransferHeader& header, Payload payload) {
    platform::DeviceFiles* files = Files();
    switch (header.parameter) {
        case ft::kCreateDirectory: {
            const std::string path = PayloadPath(payload, currentDirectory);
            const bool made = files != nullptr && files->CreateDirectory(path);
            services.log.Write(NewFolderLogLine(path, made));
            SendFileTransferMessage(ft::kCommandResult, ft::kCreateDirectoryResult,
                                    made ? 0 : ft::kFailed, kResultPayload);
            break;
        }
        case ft::kDeleteFile: {
            const std::string path = PayloadPath(payload, currentDirectory);
            const bool deleted = files != nullptr && files->DeleteFile(path);
            services.log.Write(DeleteLogLine(path, deleted));
            SendFileTransferMessage(ft::kCommandResult, ft::kDeleteFileResult,
                                    deleted ? 0 : ft::kFailed,
                                    DeleteResultPayload(services.fileTransfer));
            break;
        }
        case ft::kRename: {
            auto [from, to] = RenamePaths(payload, currentDirectory);
            const bool renamed = files != nullptr && files->MoveFileReplacing(from, to);
            services.log.Write(RenameLogLine(from, to, renamed));
            if (renamed) {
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
