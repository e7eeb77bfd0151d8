#include "platform/linux/system/LinuxSystemControl.h"

#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessmirel::platform {

void LinuxSystemControl::Reboot() {
    struct stat info {};
    if (stat("/run/systemd/system", &info) == 0) {
        pid_t child = fork();
        if (child == 0) {
            execlp("systemctl", "systemctl", "reboot", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0)
            return;
    }
    sync();
    ::reboot(RB_AUTOBOOT);
}

}  // namespace tessmirel::platform
