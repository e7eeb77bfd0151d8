#pragma once

namespace tessmirel::platform {

// Whether Qt's default platform can show widgets here: a platform named outright in
// QT_QPA_PLATFORM that is not the X one (offscreen, wayland, ...), or an X display that opens.
bool DisplayOpens();

}  // namespace tessmirel::platform
