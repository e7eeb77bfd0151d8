#include "platform/linux/system/UnixInstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/linux/system/TerminationSignals.h"

namespace tessmirel::platform {

namespace {

constexpr char kRequest = 'S';  // show the options sheet
constexpr char kAnswer = 'D';   // done: the sheet was closed, or was open already
// A connection that sends no request in this time is not a second instance: it is dropped, so
// that it cannot hold the channel away from one.
constexpr int kRequestMilliseconds = 2000;
constexpr int kLockMilliseconds = 10000;
constexpr int kLockNapMilliseconds = 20;

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return descriptor_; }
    int Release() {
        const int released = descriptor_;
        descriptor_ = -1;
        return released;
    }

private:
    int descriptor_;
};

bool FillAddress(const std::string& path, sockaddr_un& address) {
    if (path.size() >= sizeof address.sun_path) return false;
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The claim's lock: held only while the channel is looked for and claimed, so that two
// instances starting at once cannot both find no channel and both claim it. Bounded: a lock
// that stays taken is reported and the claim goes on without it. The file is the one the
// panel's lock uses, which holds it locked while it exists and takes a file that is there as
// taken: so it is removed before it is released, and the panel waits for it meanwhile.
class ClaimLock {
public:
    explicit ClaimLock(std::string path)
        : path_(std::move(path)), file_(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (file_.Get() < 0) return;
        for (int waited = 0; waited < kLockMilliseconds; waited += kLockNapMilliseconds) {
            if (::flock(file_.Get(), LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            const timespec nap{0, kLockNapMilliseconds * 1000000L};
            ::nanosleep(&nap, nullptr);
        }
    }
    ~ClaimLock() {
        if (locked_) ::unlink(path_.c_str());
    }
    ClaimLock(const ClaimLock&) = delete;
    ClaimLock& operator=(const ClaimLock&) = delete;
    bool Locked() const { return locked_; }

private:
    std::string path_;
    Descriptor file_;
    bool locked_ = false;
};

// Asks the running instance for its sheet and waits for the answer, however long its sheet
// stays open; a connection that closes ends the wait too, and so does SIGINT or SIGTERM (the
// waiting instance then ends like any second instance).
void AskRunningInstance(int connection) {
    Descriptor termination(TerminationSignalDescriptor());
    if (::send(connection, &kRequest, 1, MSG_NOSIGNAL) != 1) return;
    pollfd watched[2] = {{connection, POLLIN, 0}, {termination.Get(), POLLIN, 0}};
    const nfds_t count = termination.Get() >= 0 ? 2 : 1;
    for (;;) {
        if (::poll(watched, count, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (count == 2 && watched[1].revents != 0) {
            std::fputs("tessmirel: ended while waiting for the running instance's options sheet\n",
                       stderr);
            return;
        }
        if (watched[0].revents != 0) return;  // the answer, or the close
    }
}

}  // namespace

// Shared with the tasks posted to the loop, which may outlive the channel's wait for them.
struct UnixInstanceChannel::State {
    std::mutex lock;  // guards handler, answered, stopping
    std::condition_variable changed;
    std::function<void()> handler;
    bool answered = false;
    bool stopping = false;
};

UnixInstanceChannel::UnixInstanceChannel(const std::string& directory, UiLoop& loop)
    : socketPath_(directory + (directory.empty() || directory.back() != '/' ? "/" : "") +
                  kInstanceChannelName),
      loop_(loop),
      state_(std::make_shared<State>()) {}

UnixInstanceChannel::~UnixInstanceChannel() {
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    if (stopDescriptor_ >= 0) {
        const std::uint64_t one = 1;
        (void)::write(stopDescriptor_, &one, sizeof one);
    }
    if (answering_.joinable()) answering_.join();
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(socketPath_.c_str());
    }
    if (stopDescriptor_ >= 0) ::close(stopDescriptor_);
}

bool UnixInstanceChannel::ClaimFirstInstance() {
    sockaddr_un address{};
    if (!FillAddress(socketPath_, address)) {
        std::fprintf(stderr, "tessmirel: single-instance channel %s: the path is too long\n",
                     socketPath_.c_str());
        return true;
    }
    ClaimLock lock(socketPath_ + ".lock");
    {
        Descriptor running(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (running.Get() >= 0 &&
            ::connect(running.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            AskRunningInstance(running.Get());
            return false;
        }
    }
    // Left behind by an instance that died: nobody answers on it. Only a socket is removed.
    struct stat left {};
    if (::lstat(socketPath_.c_str(), &left) == 0 && S_ISSOCK(left.st_mode))
        ::unlink(socketPath_.c_str());
    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Only the owner may ask: the socket is made without access for anyone else.
    const mode_t previous = ::umask(0077);
    const bool bound = listener.Get() >= 0 &&
                       ::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::listen(listener.Get(), 4) != 0) {
        std::fprintf(stderr, "tessmirel: single-instance channel %s: %s\n", socketPath_.c_str(),
                     std::strerror(errno));
        return true;
    }
    if (!lock.Locked()) std::fputs("tessmirel: single-instance lock not taken\n", stderr);
    stopDescriptor_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopDescriptor_ < 0) {
        std::fprintf(stderr, "tessmirel: single-instance channel %s: %s\n", socketPath_.c_str(),
                     std::strerror(errno));
        ::unlink(socketPath_.c_str());
        return true;
    }
    listener_ = listener.Release();
    answering_ = std::thread([this] { Answer(); });
    return true;
}

void UnixInstanceChannel::SetRequestHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->handler = std::move(handler);
}

void UnixInstanceChannel::Answer() {
    for (;;) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {stopDescriptor_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[1].revents != 0) return;
        Descriptor connection(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.Get() < 0) continue;
        AnswerOne(connection.Get());
    }
}

void UnixInstanceChannel::AnswerOne(int connection) {
    pollfd watched[2] = {{connection, POLLIN, 0}, {stopDescriptor_, POLLIN, 0}};
    if (::poll(watched, 2, kRequestMilliseconds) <= 0 || watched[1].revents != 0) return;
    char request[16];
    const ssize_t received = ::recv(connection, request, sizeof request, 0);
    if (received <= 0 || std::memchr(request, kRequest, static_cast<std::size_t>(received)) == nullptr)
        return;
    // The handler runs on the user-interface thread; the answer goes out once it has returned.
    std::shared_ptr<State> state = state_;
    {
        std::lock_guard<std::mutex> hold(state->lock);
        state->answered = false;
    }
    loop_.Post([state] {
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> hold(state->lock);
            if (state->stopping) return;
            handler = state->handler;
        }
        if (handler) handler();
        {
            std::lock_guard<std::mutex> hold(state->lock);
            state->answered = true;
        }
        state->changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> hold(state->lock);
        state->changed.wait(hold, [&] { return state->answered || state->stopping; });
        if (!state->answered) return;
    }
    (void)::send(connection, &kAnswer, 1, MSG_NOSIGNAL);
}

}  // namespace tessmirel::platform
