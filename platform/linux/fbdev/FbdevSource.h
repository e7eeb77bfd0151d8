#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/linux/fbdev/FbdevLayout.h"

namespace tessmirel::platform {

// Where the fbdev screen gets its display: the driver's report and its mapped memory. The
// device is one; tests put a mapped file with a report of their own in its place.
class FbdevSource {
public:
    virtual ~FbdevSource() = default;
    // The driver's report as it stands now (the shown page moves when a driver flips pages);
    // false when it cannot be read.
    virtual bool ReadGeometry(FbGeometry& geometry) = 0;
    // The mapped display memory; it stays mapped as long as the source.
    virtual const std::uint8_t* Memory() const = 0;
    virtual std::size_t MemoryLength() const = 0;
};

}  // namespace tessmirel::platform
