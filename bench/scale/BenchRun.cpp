#include "bench/scale/BenchRun.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace tessmirel::bench {

bool SecondsArgument(int argc, char** argv, double fallback, const char* usage, double& seconds) {
    seconds = argc > 1 ? std::atof(argv[1]) : fallback;
    if (seconds <= 0 || seconds > 600) {
        std::fputs(usage, stderr);
        return false;
    }
    return true;
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " " + five;
}

}  // namespace tessmirel::bench
