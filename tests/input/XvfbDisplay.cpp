#include "tests/input/XvfbDisplay.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace tessmirel::test {

namespace {

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        std::string candidate = directories.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Reads the display number Xvfb writes to its -displayfd pipe once it is ready.
bool ReadDisplayNumber(int descriptor, std::string& number, int timeoutMilliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return false;
        pollfd wait{descriptor, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[16];
        ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got <= 0) return false;  // the server ended without a display
        number.append(buffer, static_cast<std::size_t>(got));
        if (number.find('\n') != std::string::npos) {
            number.erase(number.find('\n'));
            return !number.empty();
        }
    }
}

}  // namespace

bool XvfbDisplay::Available() { return !FindOnPath("Xvfb").empty(); }

bool XvfbDisplay::Start(int width, int height, std::string& why, int timeoutMilliseconds) {
    const std::string program = FindOnPath("Xvfb");
    if (program.empty()) {
        why = "Xvfb is not installed";
        return false;
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        why = "no pipe for -displayfd";
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string displayFd = std::to_string(pipeEnds[1]);
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", displayFd, "-screen", "0", screen,
                                          "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        why = std::string("cannot start Xvfb: ") + std::strerror(spawned);
        return false;
    }
    pid_ = pid;
    std::string number;
    const bool ready = ReadDisplayNumber(pipeEnds[0], number, timeoutMilliseconds);
    close(pipeEnds[0]);
    if (!ready) {
        why = "Xvfb did not report a display within the time";
        return false;
    }
    name_ = ":" + number;
    // The socket is there once the number is written; a client connecting proves it.
    Display* probe = XOpenDisplay(name_.c_str());
    if (!probe) {
        why = "Xvfb " + name_ + " does not accept clients";
        return false;
    }
    XCloseDisplay(probe);
    return true;
}

XvfbDisplay::~XvfbDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

}  // namespace tessmirel::test
