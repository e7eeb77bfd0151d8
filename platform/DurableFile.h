#pragma once

#include <cstdio>
#include <string>

namespace tessmirel::platform {

// Puts what was written through `file` on the disk (flushed, then synced): a file renamed over
// another after this survives a power loss whole. False when the bytes could not be written.
bool SyncFile(std::FILE* file);

// Puts the names created or renamed in `directory` on the disk, so that the rename of a
// freshly synced file over an old one survives a power loss too. Failures are not reported:
// the rename itself has happened.
void SyncDirectory(const std::string& directory);

}  // namespace tessmirel::platform
