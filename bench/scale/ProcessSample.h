#pragma once

#include <string>

namespace tessmirel::bench {

// What the kernel says about one process: its CPU time so far (all its threads, user and system,
// from its CPU clock, or /proc/PID/stat where that clock cannot be read) and its resident memory
// now (/proc/PID/status).
struct ProcessSample {
    bool valid = false;
    double cpuSeconds = 0;
    double residentMiB = 0;
};

ProcessSample SampleProcess(int pid);

// The first child of this process whose command name (/proc/PID/comm) is `name`, or -1.
int ChildProcessNamed(const std::string& name);

}  // namespace tessmirel::bench
