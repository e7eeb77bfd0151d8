#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace tessmirel::platform {

// The start-at-boot registry on a Linux desktop. The key "Init" is the XDG autostart directory,
// and its value "Launch71" is the desktop entry "tessmirel.desktop" there, which the session runs
// at the next login. The key exists wherever the user's configuration directory can hold the
// autostart directory: opening it creates the directory when it is missing (a new user's first
// start), and only a directory that cannot be made, or a path that is not a directory, keeps it
// from opening. Other keys do not open; other values are not stored.
class XdgAutostartRegistry final : public Registry {
public:
    // autostartDirectory stands for the key "Init". launchArguments follow the stored executable
    // on the entry's Exec line: the flags this instance was started with, so that the one
    // started at login reads the same home and serves the same way (they begin with "--home"
    // and the home). `defaultHome` is the home a start without --home uses.
    //
    // The entry belongs to one home: a start with another home (a trial home, a copy) leaves an
    // entry that names a home alone, and says so once on standard error. Only the home the
    // entry names, or the default home, rewrites it; an entry that starts nothing is also
    // rewritten by a home that turns Autostart on.
    explicit XdgAutostartRegistry(std::string autostartDirectory,
                                  std::vector<std::string> launchArguments = {},
                                  std::string defaultHome = {});
    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart; empty when no home is known.
    static std::string DefaultAutostartDirectory();

    std::unique_ptr<RegistryKey> OpenKey(std::string_view path) override;

private:
    std::string autostartDirectory_;
    std::vector<std::string> launchArguments_;
    std::string defaultHome_;
};

// The open key "Init": the autostart directory.
class XdgAutostartKey final : public RegistryKey {
public:
    static constexpr std::string_view kEntryName = "tessmirel.desktop";

    XdgAutostartKey(std::string directory, std::vector<std::string> launchArguments,
                    std::string defaultHome = {});

    // "Launch71" rewrites the desktop entry in one step (a new file renamed over the old one).
    bool SetStringValue(std::string_view name, std::string_view value) override;

private:
    // Whether this start may write the entry over `existing` (its text; empty when there is
    // none) with `value`.
    bool MayRewrite(const std::string& existing, std::string_view value) const;

    std::string directory_;
    std::vector<std::string> launchArguments_;
    std::string defaultHome_;
};

}  // namespace tessmirel::platform
