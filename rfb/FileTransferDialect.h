#pragma once

#include <optional>
#include <string>

namespace tessmirel {

// Which answers the file transfer of the 3.4 dialect gives where viewers disagree.
// - Classic: the answers UltraVNC-style viewers were written against; the default.
// - LibVnc: the answers of the LibVNCServer family (x11vnc), which ssvnc's file-transfer helper
//   reads: listing entries with parameter 1 and the listing's end with 0, a refused upload with
//   the failure size, four bytes behind every download header (a refused one too), and a delete
//   answer with the same payload as the other command results. What a request means is the same
//   in both.
enum class FileTransferDialect { Classic, LibVnc };

// "classic" or "libvnc"; nullopt for anything else.
std::optional<FileTransferDialect> ParseFileTransferDialect(const std::string& text);

}  // namespace tessmirel
