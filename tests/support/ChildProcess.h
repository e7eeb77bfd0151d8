#pragma once

#include <string>
#include <vector>

namespace tessmirel::test {

// A program started for a test, with its standard output and error in a file and its standard
// input from one; killed (SIGKILL) at destruction if it still runs.
class ChildProcess {
public:
    // `environment` entries ("NAME=value") are added to the test's own environment.
    ChildProcess(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment = {},
                 const std::string& outputFile = "/dev/null",
                 const std::string& inputFile = "/dev/null");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    int Pid() const { return pid_; }
    void Signal(int signalNumber);
    // Waits (bounded) for the exit; the exit status, or -1 on a signal or a time-out.
    int Wait(int timeoutMilliseconds = 10000);
    bool Running();

private:
    int pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
};

// True when some socket listens on TCP `port` (read from /proc/net/tcp, without connecting).
bool IsListening(unsigned port);

}  // namespace tessmirel::test
