#pragma once

#include <optional>
#include <string>

namespace tessmirel {

// How a connection decides when to send a framebuffer update.
// - Push: the whole screen as one rectangle whenever it changed (and the first six passes),
//   whatever the viewer asked for; the default, for a device's own small screen and for viewers
//   that expect it.
// - Requested: only while the viewer has a FramebufferUpdateRequest outstanding, and only the
//   tiles that changed within what it asked for; for desktops and slow links.
enum class UpdateMode { Push, Requested };

// "push" or "requested"; nullopt for anything else.
std::optional<UpdateMode> ParseUpdateMode(const std::string& text);

}  // namespace tessmirel
