#pragma once

#include <memory>
#include <string>

#include "platform/PanelModule.h"

namespace tessmirel::platform {

// Where the control panel's module is for the program at `executablePath`: beside it in a build
// tree (marked by tessmirel-build-tree), else at `relativeToBindir` from its folder (an install
// of any prefix). Empty when the executable's path is not known.
std::string PanelModulePath(const std::string& executablePath, const std::string& relativeToBindir);

// The loaded control panel module. It is never unloaded: the toolkit it carries registers
// handlers that run at the process's exit.
class PanelLoader {
public:
    // Null with `error` filled when the module does not load or has no entry of this
    // program's interface version.
    static std::unique_ptr<PanelLoader> Load(const std::string& path, std::string& error);

    const PanelEntry& Entry() const { return entry_; }

private:
    explicit PanelLoader(const PanelEntry& entry) : entry_(entry) {}
    const PanelEntry& entry_;
};

}  // namespace tessmirel::platform
