#include "bench/scale/ProcessSample.h"

#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tessmirel::bench {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// The fields of /proc/PID/stat after the command name, which may itself hold spaces and
// parentheses: field 3 (state) comes first.
std::istringstream FieldsAfterName(int pid) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return std::istringstream(close == std::string::npos ? std::string() : stat.substr(close + 2));
}

// The process's CPU clock, in nanoseconds: /proc/PID/stat counts in clock ticks (10 ms), too
// coarse for a still screen's few milliseconds per second.
bool CpuClockSeconds(int pid, double& seconds) {
    clockid_t clock = 0;
    timespec now{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0) return false;
    seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    return true;
}

// User and system time from /proc/PID/stat, in clock ticks.
bool StatCpuSeconds(int pid, double& seconds) {
    std::istringstream fields = FieldsAfterName(pid);
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // utime and stime are fields 14 and 15; fields start at 3 here.
    for (int index = 3; index < 14 && fields >> field; ++index) {
    }
    if (!(fields >> utime >> stime)) return false;
    seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return true;
}

}  // namespace

ProcessSample SampleProcess(int pid) {
    ProcessSample sample;
    if (!CpuClockSeconds(pid, sample.cpuSeconds) && !StatCpuSeconds(pid, sample.cpuSeconds))
        return sample;

    std::istringstream status(ReadAll("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) != 0) continue;
        std::istringstream(line.substr(6)) >> sample.residentMiB;
        sample.residentMiB /= 1024.0;
        sample.valid = true;
    }
    return sample;
}

int ChildProcessNamed(const std::string& name) {
    const int self = static_cast<int>(getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pidText = entry.path().filename().string();
        if (pidText.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::stoi(pidText);
        std::string comm = ReadAll("/proc/" + pidText + "/comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (comm != name) continue;
        std::istringstream fields = FieldsAfterName(pid);
        std::string state;
        int parent = 0;
        if (fields >> state >> parent && parent == self) return pid;
    }
    return -1;
}

}  // namespace tessmirel::bench
