#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Registry.h"

namespace tessmirel::platform {

// The start-at-boot registry on a Linux desktop. The key "Init" is the XDG autostart directory
// (never created here: a missing one means the key does not open), and its value "Launch71" is
// the desktop entry "tessmirel.desktop" there, which the session runs at the next login. Other
// keys do not open; other values are not stored.
class XdgAutostartRegistry final : public Registry {
public:
    // autostartDirectory stands for the key "Init".
    explicit XdgAutostartRegistry(std::string autostartDirectory);
    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart; empty when no home is known.
    static std::string DefaultAutostartDirectory();

    std::unique_ptr<RegistryKey> OpenKey(std::string_view path) override;

private:
    std::string autostartDirectory_;
};

// The open key "Init": the autostart directory.
class XdgAutostartKey final : public RegistryKey {
public:
    static constexpr std::string_view kEntryName = "tessmirel.desktop";

    explicit XdgAutostartKey(std::string directory);

    // "Launch71" rewrites the desktop entry in one step (a new file renamed over the old one).
    bool SetStringValue(std::string_view name, std::string_view value) override;

private:
    std::string directory_;
};

}  // namespace tessmirel::platform
