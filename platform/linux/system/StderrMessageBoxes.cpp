#include "platform/linux/system/StderrMessageBoxes.h"

#include <cstdio>
#include <string>

namespace tessmirel::platform {

void StderrMessageBoxes::Show(std::string_view text, std::string_view title, MessageIcon icon) {
    std::string line = "tessmirel: [";
    line += title;
    line += icon == MessageIcon::Error ? "] (error) " : "] ";
    line += text;
    line += '\n';
    std::lock_guard<std::mutex> hold(outputLock_);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace tessmirel::platform
