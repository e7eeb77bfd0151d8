#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessmirel {

// The log lines of the file-transfer requests that have no line of their own in the dialect's
// log vocabulary, one per request, so that the log tells what each viewer looked at, fetched,
// created and removed.
//
// A path comes from the network: a control character in it (a line feed among them) is written
// as \xNN, so that no viewer can forge a line, and a path longer than kLoggedPathLength is cut
// there and marked with "...". Other bytes are written as they came.
inline constexpr std::size_t kLoggedPathLength = 300;
std::string LoggedPath(std::string_view path);

// "#VNCv3_6 listing of \sub\: 3 entries"
std::string ListingLogLine(std::string_view directory, std::size_t entries);
// "#VNCv3_6 download of \a.bin: 10000 bytes", or "... refused" without a size.
std::string DownloadLogLine(std::string_view path, std::optional<std::uint32_t> size);
// "#VNCv3_6 new folder \x: created" / ": refused"
std::string NewFolderLogLine(std::string_view path, bool created);
// "#VNCv3_6 delete of \x: done" / ": refused"
std::string DeleteLogLine(std::string_view path, bool deleted);
// "#VNCv3_6 rename of \a to \b: done" / ": refused"
std::string RenameLogLine(std::string_view from, std::string_view to, bool renamed);

}  // namespace tessmirel
