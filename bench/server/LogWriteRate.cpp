// Lines per second that the diagnostic log takes with every text flushed to the file, with one
// thread and with four writing at once, and the time a storm takes to reach the 16 MiB limit.
//
//   tessmirel_log_bench [DIRECTORY]   (default: a fresh folder under /tmp)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/virtual/RecordingMessageBoxes.h"
#include "log/DebugLog.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// `threads` writers, `lines` each, of a typical update line; lines per second.
double Rate(const std::string& home, int threads, int lines) {
    tessmirel::platform::RecordingMessageBoxes boxes;
    tessmirel::DebugLog log(home, boxes);
    log.SetEnabled(true);
    log.Open();
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&log, lines] {
            for (int i = 0; i < lines; ++i)
                log.Write(tessmirel::FormatLogLine("#40 FBUpdate: package size:%d\n", 153600 + i));
        });
    for (std::thread& writer : writers) writer.join();
    const double rate = threads * static_cast<double>(lines) / Seconds(start);
    log.Close();
    return rate;
}

}  // namespace

int main(int argc, char** argv) {
    std::string home = argc > 1 ? argv[1] : "";
    const bool ownFolder = home.empty();
    if (ownFolder) {
        char pattern[] = "/tmp/tessmirel-log-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return 1;
        home = pattern;
    }
    if (home.back() != '/') home += '/';
    std::printf("one writer:   %.0f lines/s\n", Rate(home, 1, 200000));
    std::printf("four writers: %.0f lines/s\n", Rate(home, 4, 50000));

    tessmirel::platform::RecordingMessageBoxes boxes;
    tessmirel::DebugLog log(home, boxes);
    log.SetEnabled(true);
    log.Open();
    const Clock::time_point start = Clock::now();
    long lines = 0;
    while (std::filesystem::file_size(log.BuildPath()) < tessmirel::DebugLog::kDefaultSizeLimit - 200) {
        for (int i = 0; i < 10000; ++i, ++lines) log.Write("<- CTS_POINTER_EVENT\n");
    }
    const double filled = Seconds(start);
    for (int i = 0; i < 100000; ++i) log.Write("<- CTS_KEY_EVENT\n");
    log.Close();
    std::printf("16 MiB limit reached after %ld lines in %.2f s; file %ju bytes after 100000 more\n",
                lines, filled, static_cast<std::uintmax_t>(std::filesystem::file_size(log.BuildPath())));
    if (ownFolder) std::filesystem::remove_all(home);
    return 0;
}
