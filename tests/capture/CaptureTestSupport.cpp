#include "tests/capture/CaptureTestSupport.h"

#include "capture/DevCpyFrameBuffer.h"
#include "capture/RawFrameBuffer.h"

namespace tessmirel::test {

std::unique_ptr<FrameBuffer> MakeSource(SourceKind kind, platform::Screen& screen, DebugLog& log) {
    if (kind == SourceKind::Raw) return std::make_unique<RawFrameBuffer>(screen, log);
    return std::make_unique<DevCpyFrameBuffer>(screen, log);
}

}  // namespace tessmirel::test
