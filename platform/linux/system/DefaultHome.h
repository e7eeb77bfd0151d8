#pragma once

#include <string>

namespace tessmirel::platform {

// The name of the file that the build writes beside the executable it links in the build tree.
// Its presence is what tells a build-tree run from an installed program, whatever the prefix the
// program was installed under or whether it was moved there by a package.
inline constexpr const char* kBuildTreeMarker = "tessmirel-build-tree";

// Where the settings file and the log live when --home does not say, with a trailing "/": the
// executable's directory for a run from the build tree (beside the marker); for an installed
// program, $XDG_CONFIG_HOME/tessmirel (else ~/.config/tessmirel), made with mode 0700 when it is
// missing. A system service names its home with --home. When no configuration directory is known
// (no HOME, no user database entry), the executable's directory. With `make` false the folder is
// only named, never made (for a comparison with another home).
std::string DefaultHomeDirectory(const std::string& executablePath, bool make = true);

}  // namespace tessmirel::platform
