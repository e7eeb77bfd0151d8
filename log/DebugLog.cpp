#include "log/DebugLog.h"

#include <cstdarg>
#include <vector>

#include "platform/PrivateFile.h"

namespace tessmirel {

namespace {

std::string FullLine(std::size_t limit) {
    return "# The log has reached its limit of " + std::to_string(limit) +
           " bytes; later lines are not written\n";
}

}  // namespace

DebugLog::DebugLog(std::string homeDirectory, platform::MessageBoxes& messageBoxes,
                   std::size_t sizeLimit)
    : homeDirectory_(std::move(homeDirectory)),
      messageBoxes_(messageBoxes),
      sizeLimit_(sizeLimit),
      fullLine_(FullLine(sizeLimit)) {}

DebugLog::~DebugLog() {
    std::lock_guard<std::mutex> hold(logLock_);
    if (file_ != nullptr) std::fclose(file_);
}

std::string DebugLog::BuildPath() const {
    std::size_t slash = homeDirectory_.rfind('/');
    if (slash == std::string::npos) return "/log.txt";
    return homeDirectory_.substr(0, slash + 1) + "log.txt";
}

void DebugLog::Open() {
    if (!enabled_.load()) return;
    std::string path = BuildPath();
    bool opened = false;
    {
        std::lock_guard<std::mutex> hold(logLock_);
        if (file_ != nullptr) std::fclose(file_);
        // Created for its owner alone: the log names viewers' addresses and security events.
        file_ = platform::OpenPrivateFile(path, false);
        opened = file_ != nullptr;
        written_ = 0;
        full_ = false;
        midLine_ = false;
    }
    // The box blocks until dismissed, so it is shown outside the log lock.
    if (!opened) messageBoxes_.Show("File open failed", "Tessmirel", platform::MessageIcon::None);
}

void DebugLog::Write(std::string_view text) {
    if (!enabled_.load()) return;
    std::lock_guard<std::mutex> hold(logLock_);
    if (file_ == nullptr || full_ || text.empty()) return;
    const std::string& last = fullLine_;
    // Room is kept for the last line (and the line feed that may have to end a cut line).
    if (written_ + text.size() + last.size() + 1 > sizeLimit_) {
        std::string closing = midLine_ ? "\n" + last : last;
        std::fwrite(closing.data(), 1, closing.size(), file_);
        std::fflush(file_);
        written_ += closing.size();
        full_ = true;
        return;
    }
    written_ += std::fwrite(text.data(), 1, text.size(), file_);
    midLine_ = text.back() != '\n';
    std::fflush(file_);
}

void DebugLog::Close() {
    if (!enabled_.load()) return;
    std::lock_guard<std::mutex> hold(logLock_);
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

std::string FormatLogLine(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
        text.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(arguments);
    return text;
}

}  // namespace tessmirel
