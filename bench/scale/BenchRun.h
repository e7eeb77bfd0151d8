#pragma once

#include <string>

namespace tessmirel::bench {

// The seconds the benchmark's first argument asks for, or `fallback` without one. Prints the
// usage line to standard error and returns false when they are not above 0 and at most 600.
bool SecondsArgument(int argc, char** argv, double fallback, const char* usage, double& seconds);

// The load averages of the last one and five minutes (/proc/loadavg), as "one five".
std::string LoadAverage();

}  // namespace tessmirel::bench
