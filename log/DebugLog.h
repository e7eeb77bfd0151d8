#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/MessageBoxes.h"

namespace tessmirel {

// The optional diagnostic log "log.txt" in the home directory. Write() may be called from any
// thread; each text lands whole. logLock is the innermost lock of the program: callers may hold
// theirs while writing, and nothing else is locked while it is held.
class DebugLog {
public:
    // Where the log stops growing: one last line says so, and later texts are dropped until the
    // next Open (which starts the file anew).
    static constexpr std::size_t kDefaultSizeLimit = 16u * 1024u * 1024u;

    DebugLog(std::string homeDirectory, platform::MessageBoxes& messageBoxes,
             std::size_t sizeLimit = kDefaultSizeLimit);
    ~DebugLog();
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    // The Logging setting; the settings record and the log share it.
    void SetEnabled(bool on) { enabled_.store(on); }
    bool IsEnabled() const { return enabled_.load(); }

    // Opens a new, empty log when logging is enabled; "File open failed" when it cannot.
    void Open();
    // Appends the text unchanged (it is data, never a format) while enabled and open, and
    // flushes it to the file at once, so that the file holds every line while the program runs
    // and after it crashes. Once the file would pass the size limit, one last line says so and
    // nothing more is written.
    void Write(std::string_view text);
    // Closes the file when logging is enabled.
    void Close();

    std::string BuildPath() const;

private:
    std::string homeDirectory_;
    platform::MessageBoxes& messageBoxes_;
    std::atomic<bool> enabled_{false};
    const std::size_t sizeLimit_;
    // The line written last when the log reaches sizeLimit_.
    const std::string fullLine_;
    std::mutex logLock_;
    // Guarded by logLock_.
    std::FILE* file_ = nullptr;
    std::size_t written_ = 0;  // bytes in the file since Open
    bool full_ = false;        // the last line was written
    bool midLine_ = false;     // the last text did not end its line
};

// printf-style formatting of a log line, for the callers that build numbered lines.
std::string FormatLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tessmirel
