#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessmirel::test {

// A program run as a child process for end-to-end tests: standard input from a file, standard
// output and standard error into files, the environment of this process with some variables
// replaced. The child is killed and reaped if the test ends while it still runs.
class ChildProcess {
public:
    struct Options {
        std::vector<std::string> arguments;                            // the program's path first
        std::vector<std::pair<std::string, std::string>> environment;  // set or replaced
        std::string standardInput = "/dev/null";
        std::string standardOutput = "/dev/null";
        std::string standardError = "/dev/null";
    };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const Options& options);
    bool Signal(int signalNumber) const;
    // The exit status once the child has ended within the time: its exit code, or 128 plus the
    // signal that ended it; nullopt when it still runs.
    std::optional<int> WaitForExit(int timeoutMilliseconds);

private:
    int pid_ = -1;
    int pidDescriptor_ = -1;
};

}  // namespace tessmirel::test
