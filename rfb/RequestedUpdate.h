#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/FrameBuffer.h"
#include "capture/ScreenRect.h"
#include "capture/TileMap.h"
#include "rfb/RequestedMessage.h"
#include "rfb/SharedUpdates.h"
#include "rfb/UpdateRequests.h"

namespace tessmirel {

// The requested update mode of one connection: which tiles of the shared frame this viewer has
// not been sent yet, and the building of the update that answers its outstanding requests. The
// frame, its generations and their changed tiles are the shared source's; this keeps only a map
// of tiles. Used by the update thread alone.
class RequestedUpdate {
public:
    // Captures `source` for this pass (once for all its viewers), adds the tiles changed since
    // the generation this viewer was last brought up to (every tile when that is older than the
    // source remembers, or on the first call), and builds into `message` the update that
    // answers `requests`: the region of a non-incremental request as one rectangle, and the
    // unsent tiles that touch the incremental region, merged into few rectangles, each encoded
    // in `format` through the pass's shared rectangles. False, with nothing built and nothing
    // forgotten, when there is nothing to answer yet.
    // With `bands`, a large rectangle goes out as bands prepared in parallel, of the height its
    // encoding can prepare apart (ParallelBandHeight; the modern protocol: the classic one keeps
    // its rectangles whole). An update of many pixels is prepared on the pass's encode workers
    // either way.
    bool Build(UpdatePass& pass, const std::shared_ptr<FrameBuffer>& source,
               const PendingRequests& requests, const UpdateFormat& format, RequestedMessage& message,
               bool bands = false);

    // The rectangles of the last update built (for the tests' sake).
    const std::vector<ScreenRect>& LastRectangles() const { return rectangles_; }

private:
    void CatchUp(const FrameBuffer& source, std::uint64_t generation);

    // Tiles changed since they were last sent to this viewer, as of generation seen_.
    TileMap unsent_;
    std::uint64_t seen_ = 0;
    TileMap sending_;
    std::vector<ScreenRect> rectangles_;
};

}  // namespace tessmirel
