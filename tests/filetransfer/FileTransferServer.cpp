#include "tests/filetransfer/FileTransferServer.h"

#include <chrono>

#include "platform/linux/files/PosixDeviceFiles.h"

namespace tessmirel::test {

namespace {

VirtualServer::Options SmallScreen(int frequencyMilliseconds, FileTransferDialect dialect) {
    VirtualServer::Options options;
    options.fileTransfer = dialect;
    options.width = 64;
    options.height = 48;
    options.frequency = static_cast<std::uint32_t>(frequencyMilliseconds);
    return options;
}

}  // namespace

FileTransferServer::FileTransferServer(int frequencyMilliseconds, FileTransferDialect dialect)
    : root_(std::filesystem::path(scratch_.Path()) / "root"),
      outside_(std::filesystem::path(scratch_.Path()) / "outside"),
      server_(SmallScreen(frequencyMilliseconds, dialect)) {
    std::filesystem::create_directories(root_);
    std::filesystem::create_directories(outside_);
    WriteFile((outside_ / "secret.txt").string(), kSecret);
    // Temporary files keep their names throughout, so the protocol's tests see them.
    server_.Platform().files = std::make_unique<platform::PosixDeviceFiles>(
        root_.string(), platform::SymlinkPolicy::Automatic, platform::TemporaryNaming::Named);
}

FileTransferServer::~FileTransferServer() {
    StopAnimating();
    server_.Stop();
}

bool FileTransferServer::Start() { return server_.Start(); }

void FileTransferServer::Animate() {
    std::lock_guard<std::mutex> hold(animatorLock_);
    if (animating_) return;
    animating_ = true;
    animator_ = std::thread([this] {
        std::uint16_t colour = 0;
        std::unique_lock<std::mutex> wait(animatorLock_);
        // Paced, not polling for a condition: the screen is meant to change at this rate.
        while (!animatorWake_.wait_for(wait, std::chrono::milliseconds(2), [this] { return !animating_; })) {
            server_.Device().FillRect(0, 0, 8, 8, colour);
            colour = static_cast<std::uint16_t>(colour + 0x0841);
        }
    });
}

void FileTransferServer::StopAnimating() {
    {
        std::lock_guard<std::mutex> hold(animatorLock_);
        animating_ = false;
    }
    animatorWake_.notify_all();
    if (animator_.joinable()) animator_.join();
}

std::string FileTransferServer::TakeLog() {
    StopAnimating();
    server_.Stop();
    return server_.TakeLog();
}

}  // namespace tessmirel::test
