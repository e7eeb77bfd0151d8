#include "rfb/FileTransferDialect.h"

namespace tessmirel {

std::optional<FileTransferDialect> ParseFileTransferDialect(const std::string& text) {
    if (text == "classic") return FileTransferDialect::Classic;
    if (text == "libvnc") return FileTransferDialect::LibVnc;
    return std::nullopt;
}

}  // namespace tessmirel
