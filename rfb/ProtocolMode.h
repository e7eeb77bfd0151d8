#pragma once

#include <optional>
#include <string>

namespace tessmirel {

// Which protocol the server speaks to new viewers.
// - Classic: announces RFB 3.6; the 3.3 handshake (or the 3.4 dialect with file transfer),
//   whole-screen or requested updates in the Encoding setting. The default: what the device's
//   viewers have always had, byte for byte.
// - Modern: announces RFB 3.8; 3.8 and 3.7 viewers choose their security type from a list and
//   get updates as they request them, in the encoding they prefer among Raw, Hextile, ZRLE and
//   Tight, with LastRect and DesktopName when they list them. 3.3 and 3.4 answers are served as
//   in the classic protocol.
enum class ProtocolMode { Classic, Modern };

// "classic" or "modern"; nullopt for anything else.
std::optional<ProtocolMode> ParseProtocolMode(const std::string& text);

}  // namespace tessmirel
