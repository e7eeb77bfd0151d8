#include "tests/wayland/HeadlessCompositor.h"

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/linux/wayland/WaylandConnection.h"

namespace tessmirel::test {

namespace {

constexpr const char* kTestUser = "tessmirel-test";
constexpr int kStartMilliseconds = 20000;

std::vector<std::string> CompositorEnvironment(const std::string& runtime) {
    return {"XDG_RUNTIME_DIR=" + runtime, "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
            "WLR_LIBINPUT_NO_DEVICES=1", "HOME=" + runtime, "WAYLAND_DISPLAY=", "DISPLAY="};
}

// The name of the first wayland socket in `directory`, or empty.
std::string FindSocket(const std::string& directory) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), &closedir);
    if (!dir) return {};
    while (dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) return name;
    }
    return {};
}

bool ParsePpm(const std::string& data, RgbPicture& picture) {
    std::istringstream in(data);
    std::string magic;
    int maximum = 0;
    in >> magic >> picture.width >> picture.height >> maximum;
    if (magic != "P6" || maximum != 255 || picture.width <= 0 || picture.height <= 0) return false;
    in.get();
    const std::size_t size = static_cast<std::size_t>(picture.width) * picture.height * 3;
    const std::size_t at = static_cast<std::size_t>(in.tellg());
    if (data.size() < at + size) return false;
    picture.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + size));
    return true;
}

}  // namespace

bool Installed(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

HeadlessCompositor::~HeadlessCompositor() {
    if (compositor_) {
        compositor_->Signal(SIGTERM);
        if (compositor_->Wait(5000) == -1) compositor_->Signal(SIGKILL);
        compositor_.reset();
    }
    EndLeftovers();
}

// What the compositor started (swaybg, cage's program) is not always gone with it, and a client
// whose compositor went away may spin; all of them carry this compositor's runtime directory.
void HeadlessCompositor::EndLeftovers() {
    if (runtimeDirectory_.empty()) return;
    const std::string mark = "XDG_RUNTIME_DIR=" + runtimeDirectory_;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), &closedir);
    if (!proc) return;
    while (dirent* entry = readdir(proc.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string environment = ReadFile("/proc/" + name + "/environ");
        for (std::size_t at = 0; at < environment.size();) {
            const std::size_t end = environment.find('\0', at);
            if (environment.compare(at, (end == std::string::npos ? environment.size() : end) - at,
                                    mark) == 0) {
                kill(static_cast<pid_t>(std::stol(name)), SIGKILL);
                break;
            }
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
}

bool HeadlessCompositor::PrepareUser() {
    if (geteuid() != 0) return true;
    asOtherUser_ = true;
    if (getpwnam(kTestUser) == nullptr) {
        ChildProcess add({"/usr/sbin/useradd", "--system", "--no-create-home", "--shell",
                          "/usr/sbin/nologin", kTestUser});
        if (add.Wait(30000) != 0 && getpwnam(kTestUser) == nullptr) {
            error_ = std::string("cannot make the user ") + kTestUser + " to run the compositor as";
            return false;
        }
    }
    const passwd* user = getpwnam(kTestUser);
    if (user == nullptr) {
        error_ = std::string("no user ") + kTestUser;
        return false;
    }
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
    return true;
}

bool HeadlessCompositor::PrepareRuntime() {
    if (!PrepareUser()) return false;
    runtime_ = std::make_unique<TemporaryDirectory>();
    runtimeDirectory_ = runtime_->Path();
    runtimeDirectory_.pop_back();
    if (asOtherUser_ && (chown(runtimeDirectory_.c_str(), uid_, gid_) != 0 ||
                         chmod(runtimeDirectory_.c_str(), 0700) != 0)) {
        error_ = "cannot hand the runtime directory to the compositor's user";
        return false;
    }
    return true;
}

bool HeadlessCompositor::Launch(const std::vector<std::string>& command) {
    std::vector<std::string> arguments;
    if (asOtherUser_) {
        // The death signal outlives the change of user only when setpriv sets it again: a
        // test that crashes takes its compositor with it.
        arguments = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_),
                     "--regid=" + std::to_string(gid_), "--clear-groups", "--pdeathsig=KILL", "--"};
    }
    arguments.insert(arguments.end(), command.begin(), command.end());
    compositor_ = std::make_unique<ChildProcess>(
        arguments, CompositorEnvironment(runtimeDirectory_), runtime_->File("compositor.log"));
    if (!compositor_->Started() || !WaitForOutput(kStartMilliseconds)) {
        error_ = "the compositor did not start: " + ReadFile(runtime_->File("compositor.log"));
        return false;
    }
    return true;
}

std::string HeadlessCompositor::WriteReadable(const std::string& name, const std::string& content) {
    const std::string path = runtime_->File(name);
    WriteFile(path, content);
    chmod(path.c_str(), 0644);
    if (asOtherUser_ && chown(path.c_str(), uid_, gid_) != 0) return {};
    return path;
}

bool HeadlessCompositor::SwayCommand(const std::string& command) {
    const std::string log = runtime_->File("swaymsg.log");
    ChildProcess message({"/usr/bin/swaymsg", "-s", SwaySocket(), command}, {}, log);
    return message.Wait(10000) == 0;
}

std::string HeadlessCompositor::SwaySocket() const {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(runtimeDirectory_.c_str()), &closedir);
    if (!dir) return {};
    while (dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.rfind("sway-ipc.", 0) == 0) return runtime_->File(name);
    }
    return {};
}

RgbPicture HeadlessCompositor::Screenshot() {
    const std::string file = runtime_->File("screenshot.ppm");
    ChildProcess grim({"/usr/bin/grim", "-t", "ppm", file}, {"WAYLAND_DISPLAY=" + socket_},
                      runtime_->File("grim.log"));
    RgbPicture picture;
    if (grim.Wait(10000) != 0 || !ParsePpm(ReadFile(file), picture)) return {};
    return picture;
}

std::unique_ptr<ChildProcess> HeadlessCompositor::RunClient(
    const std::vector<std::string>& arguments, const std::string& outputFile) {
    return std::make_unique<ChildProcess>(
        arguments, std::vector<std::string>{"WAYLAND_DISPLAY=" + socket_}, outputFile);
}

bool HeadlessCompositor::WaitForOutput(int timeoutMilliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (std::chrono::steady_clock::now() < deadline && compositor_->Running()) {
        const std::string name = FindSocket(runtime_->Path());
        if (!name.empty()) {
            std::string ignored;
            socket_ = runtime_->File(name);
            auto connection = platform::WaylandConnection::Open(socket_, ignored);
            const platform::WaylandOutput* output =
                connection ? connection->FindOutput({}) : nullptr;
            if (output != nullptr && output->width > 0) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool HeadlessCompositor::StartSway(int width, int height) {
    // swaybg draws the backgrounds the tests show, grim takes the screenshots they compare with.
    if (!Installed("/usr/bin/sway") || !Installed("/usr/bin/swaymsg") ||
        !Installed("/usr/bin/swaybg") || !Installed("/usr/bin/grim")) {
        error_ = "sway, swaybg or grim is not installed; skipping";
        return false;
    }
    if (!PrepareRuntime()) return false;
    // No borders or gaps, so a client's surface covers the output from its corner; no Xwayland.
    const std::string config = WriteReadable(
        "sway.conf", "output HEADLESS-1 mode " + std::to_string(width) + "x" +
                         std::to_string(height) +
                         "\noutput * bg #000000 solid_color\ndefault_border none\n"
                         "default_floating_border none\nxwayland disable\n");
    return Launch({"/usr/bin/sway", "-c", config});
}

bool HeadlessCompositor::StartCage(const std::vector<std::string>& program) {
    if (!Installed("/usr/bin/cage") || !Installed("/usr/bin/grim")) {
        error_ = "cage or grim is not installed; skipping";
        return false;
    }
    if (!PrepareRuntime()) return false;
    std::vector<std::string> command = {"/usr/bin/cage", "--"};
    command.insert(command.end(), program.begin(), program.end());
    return Launch(command);
}

}  // namespace tessmirel::test
