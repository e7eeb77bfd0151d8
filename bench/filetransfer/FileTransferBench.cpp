// Downloads and uploads a large file through loopback, raw and compressed, and prints the
// throughput and the server's peak memory. The server runs in a child process so that its
// memory is measured alone: tessmirel_filetransfer_bench [MiB] (default 50).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/linux/files/PosixDeviceFiles.h"
#include "tests/filetransfer/FileTransferViewer.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"

namespace fs = std::filesystem;
using tessmirel::test::Bytes;
using tessmirel::test::FileTransferViewer;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kUploadBlock = 8192;

Bytes RandomContent(std::size_t size) {
    std::mt19937_64 generator(7);
    Bytes bytes(size);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint64_t value = generator();
        for (int b = 0; b < 8; ++b) bytes[i + b] = static_cast<std::uint8_t>(value >> (8 * b));
    }
    return bytes;
}

// Text-like content: words with counters, compressible about as well as a log file.
Bytes TextContent(std::size_t size) {
    Bytes bytes;
    bytes.reserve(size);
    for (std::size_t line = 0; bytes.size() < size; ++line) {
        std::string text = "line " + std::to_string(line) + ": tessmirel transfers files, block " +
                           std::to_string(line % 97) + "\n";
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    bytes.resize(size);
    return bytes;
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadBytes(const fs::path& path) {
    std::string text = tessmirel::test::ReadFile(path.string());
    return Bytes(text.begin(), text.end());
}

long StatusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

double MegabytesPerSecond(std::size_t bytes, Clock::duration elapsed) {
    double seconds = std::chrono::duration<double>(elapsed).count();
    return static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds;
}

// The child: a server over the virtual device whose files root is `root`. Writes its port to
// `ready` and runs until `done` closes.
int RunServer(const fs::path& root, int ready, int done) {
    tessmirel::test::VirtualServer::Options options;
    options.width = 64;
    options.height = 48;
    options.logging = false;
    tessmirel::test::VirtualServer server(options);
    server.Platform().files = std::make_unique<tessmirel::platform::PosixDeviceFiles>(root.string());
    if (!server.Start()) return 1;
    std::uint16_t port = server.Port();
    if (::write(ready, &port, sizeof port) != sizeof port) return 1;
    char ignored = 0;
    while (::read(done, &ignored, 1) > 0) {
    }
    server.Stop();
    return 0;
}

bool Download(FileTransferViewer& viewer, const std::string& path, std::uint32_t mode,
              const Bytes& expected, double& rate) {
    auto start = Clock::now();
    if (!viewer.Send(3, 0, mode, path)) return false;
    auto header = viewer.Next();
    if (!header || header->contentType != 4 || header->size != expected.size()) return false;
    Bytes content;
    content.reserve(expected.size());
    for (;;) {
        auto message = viewer.Next();
        if (!message) return false;
        if (message->contentType == 6) break;
        if (message->size == 1) {
            auto inflated = tessmirel::test::Inflate(message->payload, 4096);
            if (!inflated) return false;
            content.insert(content.end(), inflated->begin(), inflated->end());
        } else {
            content.insert(content.end(), message->payload.begin(), message->payload.end());
        }
    }
    rate = MegabytesPerSecond(expected.size(), Clock::now() - start);
    return content == expected;
}

bool Upload(FileTransferViewer& viewer, const fs::path& root, const std::string& name,
            bool compressed, const Bytes& content, double& rate) {
    // Blocks are prepared first, so the time is the server's work, not the viewer's zlib.
    std::vector<Bytes> blocks;
    for (std::size_t at = 0; at < content.size(); at += kUploadBlock) {
        Bytes block(content.begin() + static_cast<std::ptrdiff_t>(at),
                    content.begin() + static_cast<std::ptrdiff_t>(std::min(content.size(), at + kUploadBlock)));
        blocks.push_back(compressed ? tessmirel::test::Compress(block) : block);
    }
    auto start = Clock::now();
    if (!viewer.Send(8, 0, 0, "\\" + name + ",bench") || !viewer.SendU32(1)) return false;
    auto answer = viewer.Next();
    if (!answer || answer->contentType != 9 || answer->size != 1) return false;
    for (const Bytes& block : blocks) {
        if (!viewer.Send(5, 0, compressed ? 1 : 0, block)) return false;
    }
    if (!viewer.Send(6, 0, 0) || !viewer.SyncWithQuery()) return false;
    rate = MegabytesPerSecond(content.size(), Clock::now() - start);
    return ReadBytes(root / name) == content;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
    const std::size_t size = megabytes * 1024 * 1024;
    tessmirel::test::TemporaryDirectory scratch;
    const fs::path root = fs::path(scratch.Path()) / "root";
    fs::create_directories(root);

    // The server is forked before the content exists, so the child's memory holds none of it.
    int ready[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) return 1;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(done[1]);
        ::_exit(RunServer(root, ready[1], done[0]));
    }
    ::close(ready[1]);
    ::close(done[0]);
    std::uint16_t port = 0;
    if (::read(ready[0], &port, sizeof port) != sizeof port) return 1;
    const Bytes random = RandomContent(size);
    const Bytes text = TextContent(size);
    WriteBytes(root / "random.bin", random);
    WriteBytes(root / "text.txt", text);

    bool ok = true;
    long startKilobytes = 0;
    {
        FileTransferViewer viewer;
        if (!viewer.Connect(port)) return 1;
        startKilobytes = StatusKilobytes(child, "VmHWM");
        struct Run {
            const char* what;
            bool download;
            bool compressed;
            const Bytes* content;
            const char* name;
        };
        const Run runs[] = {
            {"download raw, random data   ", true, false, &random, "random.bin"},
            {"download compressed, random ", true, true, &random, "random.bin"},
            {"download raw, text          ", true, false, &text, "text.txt"},
            {"download compressed, text   ", true, true, &text, "text.txt"},
            {"upload raw, random data     ", false, false, &random, "up-random.bin"},
            {"upload compressed, random   ", false, true, &random, "up-random-z.bin"},
            {"upload raw, text            ", false, false, &text, "up-text.txt"},
            {"upload compressed, text     ", false, true, &text, "up-text-z.txt"},
        };
        std::printf("%zu MiB per transfer through loopback\n", megabytes);
        for (const Run& run : runs) {
            double rate = 0;
            bool good = run.download
                            ? Download(viewer, std::string("\\") + run.name, run.compressed ? 1 : 0,
                                       *run.content, rate)
                            : Upload(viewer, root, run.name, run.compressed, *run.content, rate);
            std::printf("  %s %8.1f MB/s%s\n", run.what, rate, good ? "" : "  (FAILED)");
            ok = ok && good;
        }
    }
    long peakKilobytes = StatusKilobytes(child, "VmHWM");
    ::close(done[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::printf("server peak resident memory: %ld KiB after start, %ld KiB after all transfers\n",
                startKilobytes, peakKilobytes);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
