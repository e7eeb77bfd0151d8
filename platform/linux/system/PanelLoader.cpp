#include "platform/linux/system/PanelLoader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace tessmirel::platform {

std::string PanelModulePath(const std::string& executablePath, const std::string& relativeToBindir) {
    if (executablePath.empty()) return {};
    const std::filesystem::path folder = std::filesystem::path(executablePath).parent_path();
    std::error_code error;
    if (std::filesystem::exists(folder / "tessmirel-build-tree", error))
        return (folder / std::filesystem::path(relativeToBindir).filename()).string();
    return (folder / relativeToBindir).lexically_normal().string();
}

std::unique_ptr<PanelLoader> PanelLoader::Load(const std::string& path, std::string& error) {
    // Local: the module's symbols serve the module only. Never closed (see the header).
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        error = "the control panel does not load: " + std::string(why != nullptr ? why : path);
        return nullptr;
    }
    auto function = reinterpret_cast<PanelEntryFunction>(::dlsym(handle, kPanelEntryName));
    const PanelEntry* entry = function != nullptr ? function() : nullptr;
    if (entry == nullptr || entry->version != kPanelInterfaceVersion || entry->create == nullptr) {
        error = "the control panel " + path + " is not of this program's version";
        return nullptr;
    }
    return std::unique_ptr<PanelLoader>(new PanelLoader(*entry));
}

}  // namespace tessmirel::platform
