#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel::test {

// An in-process server over the virtual device whose device files are a fresh files root.
// Beside the root lies "outside", with one file that no request may reach. While Animate() runs,
// the screen changes every couple of milliseconds, so updates keep flowing on every connection
// and interleave with the file transfer.
class FileTransferServer {
public:
    explicit FileTransferServer(int frequencyMilliseconds = 5,
                                FileTransferDialect dialect = FileTransferDialect::Classic);
    ~FileTransferServer();

    bool Start();
    std::uint16_t Port() { return server_.Port(); }
    VirtualServer& Server() { return server_; }

    const std::filesystem::path& Root() const { return root_; }
    const std::filesystem::path& Outside() const { return outside_; }
    // The scratch directory above both.
    std::filesystem::path Scratch() const { return scratch_.Path(); }

    void Animate();
    void StopAnimating();
    // Stops the server and returns its log.
    std::string TakeLog();

    static constexpr const char* kSecret = "nothing below the root may reach this";

private:
    TemporaryDirectory scratch_;
    std::filesystem::path root_;
    std::filesystem::path outside_;
    VirtualServer server_;

    std::thread animator_;
    std::mutex animatorLock_;
    std::condition_variable animatorWake_;
    bool animating_ = false;
};

}  // namespace tessmirel::test
