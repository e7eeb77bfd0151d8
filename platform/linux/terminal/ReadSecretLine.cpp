#include "platform/linux/terminal/ReadSecretLine.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace tessmirel::platform {

namespace {

// SIGINT and SIGTERM held back for the life of the object and readable through a descriptor,
// so that ^C ends the wait instead of the process while the terminal is not echoing.
class TerminationWatch {
public:
    TerminationWatch() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, &saved_);
        descriptor_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;
    ~TerminationWatch() {
        if (descriptor_ >= 0) close(descriptor_);
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    int Descriptor() const { return descriptor_; }
    // Takes the signal that arrived, so it does not end the process once the mask is restored.
    void Consume() const {
        signalfd_siginfo info{};
        while (read(descriptor_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
    }

private:
    sigset_t saved_{};
    int descriptor_ = -1;
};

// The terminal's echo switched off for the life of the object.
class EchoOff {
public:
    explicit EchoOff(int terminal) : terminal_(terminal) {
        if (tcgetattr(terminal_, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = tcsetattr(terminal_, TCSAFLUSH, &quiet) == 0;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff() {
        if (active_) tcsetattr(terminal_, TCSAFLUSH, &saved_);
    }
    bool Active() const { return active_; }

private:
    int terminal_;
    termios saved_{};
    bool active_ = false;
};

void WriteText(int output, std::string_view text) {
    while (!text.empty()) {
        ssize_t put = write(output, text.data(), text.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

enum class Wait { Readable, Cancelled, Failed };

Wait WaitForInput(int input, const TerminationWatch& watch) {
    pollfd watched[2] = {{input, POLLIN, 0}, {watch.Descriptor(), POLLIN, 0}};
    nfds_t count = watch.Descriptor() >= 0 ? 2 : 1;
    for (;;) {
        if (poll(watched, count, -1) >= 0) break;
        if (errno != EINTR) return Wait::Failed;
    }
    if (count == 2 && (watched[1].revents & POLLIN) != 0) return Wait::Cancelled;
    return Wait::Readable;
}

SecretLine ReadLine(int input, std::size_t maxLength, const TerminationWatch& watch) {
    SecretLine line;
    bool tooLong = false;
    bool anyByte = false;
    // One byte at a time, so nothing after the line feed is taken from the input.
    for (;;) {
        Wait wait = WaitForInput(input, watch);
        if (wait == Wait::Cancelled) {
            watch.Consume();
            return {SecretLineStatus::Cancelled, {}};
        }
        char byte = 0;
        ssize_t got = wait == Wait::Readable ? read(input, &byte, 1) : -1;
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) return {SecretLineStatus::Failed, {}};
        if (got == 0 && !anyByte) return {SecretLineStatus::EndOfInput, {}};
        if (got == 0 || byte == '\n') break;
        anyByte = true;
        if (line.text.size() < maxLength)
            line.text.push_back(byte);
        else
            tooLong = true;
    }
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    line.status = tooLong ? SecretLineStatus::TooLong : SecretLineStatus::Read;
    if (tooLong) line.text.clear();
    return line;
}

}  // namespace

bool IsTerminal(int descriptor) { return isatty(descriptor) == 1; }

SecretLine ReadSecretLine(int input, int output, std::string_view prompt, std::size_t maxLength) {
    TerminationWatch watch;
    if (!IsTerminal(input)) return ReadLine(input, maxLength, watch);
    EchoOff echoOff(input);
    WriteText(output, prompt);
    SecretLine line = ReadLine(input, maxLength, watch);
    // The user's Enter was not echoed either.
    WriteText(output, "\n");
    return line;
}

}  // namespace tessmirel::platform
