#include "platform/linux/files/NamePattern.h"

namespace tessmirel::platform {

bool MatchesNamePattern(std::string_view pattern, std::string_view name) {
    // Greedy matching with one backtrack point: the last "*" seen. Linear in practice and never
    // recursive, so no pattern a viewer sends can exhaust the stack.
    std::size_t p = 0, n = 0;
    std::size_t starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace tessmirel::platform
