#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessmirel::platform {

// The name an upload writes under beside its target until it is whole, ".[upload " + 16 hex
// digits + "]". It belongs to that upload alone, which renames or removes it: no viewer path
// may name one.
bool IsUploadInProgressName(std::string_view name);

// A viewer's device path taken apart: "\A\B" gives {"A", "B"}, "\" gives no components.
// Backslash and slash both separate (the device accepts either); empty and "." components are
// dropped. A ".." component makes the whole path unusable (nullopt): the files root is the top
// of what a viewer can name, and refusing ".." outright is simpler to trust than resolving it.
// A component that names an upload in progress makes the path unusable too.
// A path without a leading separator counts from the root, as on the device, which has no
// current directory.
std::optional<std::vector<std::string>> SplitViewerPath(std::string_view path);

// A listing request ("\A\B\" or "\A\B\pre" + "*"): the directory's components and the name
// pattern that the entries must match, the text after the last separator followed by "*".
struct ListingRequest {
    std::vector<std::string> directory;
    std::string namePattern;
};
std::optional<ListingRequest> SplitListingRequest(std::string_view directory);

// The components joined by "/" below a root, "." for the root itself.
std::string RelativePath(const std::vector<std::string>& components);

}  // namespace tessmirel::platform
