#pragma once

#include <cstdint>

namespace tessmirel {

// The encoding numbers of SetEncodings and of the rectangle header, as RFC 6143 and the RFB
// community registry assign them. Signed: the pseudo-encodings are negative on the wire.
namespace encoding {

inline constexpr std::int32_t kRaw = 0;
inline constexpr std::int32_t kCopyRect = 1;
inline constexpr std::int32_t kHextile = 5;
inline constexpr std::int32_t kTight = 7;
inline constexpr std::int32_t kZrle = 16;

// Pseudo-encodings: they name a capability of the viewer, never the data of a rectangle
// (except LastRect, DesktopSize and the like, which carry no pixels).
inline constexpr std::int32_t kJpegQualityLevel0 = -32;  // quality 0 ... -23 quality 9
inline constexpr std::int32_t kJpegQualityLevel9 = -23;
inline constexpr std::int32_t kCompressLevel0 = -256;  // level 0 ... -247 level 9
inline constexpr std::int32_t kCompressLevel9 = -247;
inline constexpr std::int32_t kCursor = -239;
inline constexpr std::int32_t kXCursor = -240;
inline constexpr std::int32_t kDesktopSize = -223;
inline constexpr std::int32_t kLastRect = -224;
inline constexpr std::int32_t kQemuExtendedKeyEvent = -258;
inline constexpr std::int32_t kDesktopName = -307;
inline constexpr std::int32_t kExtendedDesktopSize = -308;
inline constexpr std::int32_t kFence = -312;
inline constexpr std::int32_t kContinuousUpdates = -313;
inline constexpr std::int32_t kExtendedClipboard = static_cast<std::int32_t>(0xC0A1E5CEu);

}  // namespace encoding

}  // namespace tessmirel
