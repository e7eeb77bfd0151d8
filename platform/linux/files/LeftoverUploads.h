#pragma once

#include <cstddef>

#include "platform/linux/files/FileDescriptor.h"

namespace tessmirel::platform {

// How far the clean-up looks: the files root is often a whole home directory, so the walk is
// bounded in depth and in the entries it reads, and start-up never waits long for it.
struct LeftoverWalkLimits {
    int depth = 16;
    std::size_t entries = 100000;
};

struct LeftoverWalkResult {
    std::size_t removed = 0;
    bool complete = true;  // false when a limit ended the walk early
};

// Removes the temporary files of uploads that a server killed mid-upload left below the
// directory `root` (IsTemporaryUploadName: nothing else is ever removed), so that no viewer is
// shown them after a restart. Links are never followed; a temporary file that some running
// server still writes (it holds its lock) is left alone.
LeftoverWalkResult RemoveLeftoverUploads(FileDescriptor root,
                                         const LeftoverWalkLimits& limits = {});

}  // namespace tessmirel::platform
