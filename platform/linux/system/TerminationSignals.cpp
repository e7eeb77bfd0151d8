#include "platform/linux/system/TerminationSignals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>

namespace tessmirel::platform {

namespace {

sigset_t TerminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // A hang-up (the terminal closed, or a service manager's reload) once ended the process on
    // the spot; it now stops it in order like SIGTERM.
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void BlockTerminationSignals() {
    sigset_t set = TerminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A viewer that vanishes must never end the process through SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    // A write past the file-size limit fails with EFBIG instead of ending the process, so an
    // upload that meets the limit fails like one that meets a full disk.
    signal(SIGXFSZ, SIG_IGN);
    // The user signals mean nothing here; their default action would end the process outright.
    signal(SIGUSR1, SIG_IGN);
    signal(SIGUSR2, SIG_IGN);
}

int WaitForTerminationSignal() {
    sigset_t set = TerminationSet();
    int received = 0;
    while (sigwait(&set, &received) != 0) {
    }
    return received;
}

int TerminationSignalDescriptor() {
    sigset_t set = TerminationSet();
    return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace tessmirel::platform
