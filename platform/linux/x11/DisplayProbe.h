#pragma once

namespace tessmirel::platform {

// Whether the control panel's toolkit can show widgets here: a platform named outright in
// QT_QPA_PLATFORM that is not the X one (offscreen, wayland, ...), or an X display that opens.
// Asked before the panel is loaded, so that a run without a display never loads it.
bool DisplayOpens();

}  // namespace tessmirel::platform
