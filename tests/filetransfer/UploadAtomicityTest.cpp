// Uploads are all or nothing: the file being replaced stays byte-identical until the upload
// has ended whole, and an upload that cannot end whole leaves nothing of itself behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>

#include "platform/linux/files/PosixDeviceFiles.h"
#include "tests/filetransfer/FileTransferServer.h"
#include "tests/filetransfer/FileTransferViewer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel::test {
namespace {

namespace fs = std::filesystem;

Bytes RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Names in `directory` that only a replacement under way carries.
std::vector<std::string> PendingUploads(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(directory)) {
        std::string name = item.path().filename().string();
        if (name.find('[') != std::string::npos) names.push_back(name);
    }
    return names;
}

// The device files below a root, except that writes fail once `budget` bytes have been
// written, as a full disk makes them fail.
class FullDisk final : public platform::DeviceFiles {
public:
    FullDisk(const std::string& root, std::size_t budget)
        : files_(root, platform::SymlinkPolicy::Automatic, platform::TemporaryNaming::Named), budget_(budget) {}
    std::vector<platform::FileEntry> FindFiles(std::string_view d) override { return files_.FindFiles(d); }
    std::unique_ptr<platform::DeviceFile> OpenForReading(std::string_view p) override {
        return files_.OpenForReading(p);
    }
    std::unique_ptr<platform::ReplacementFile> CreateReplacement(std::string_view path) override {
        auto file = files_.CreateReplacement(path);
        return file ? std::make_unique<File>(std::move(file), budget_) : nullptr;
    }
    bool CreateDirectory(std::string_view p) override { return files_.CreateDirectory(p); }
    bool DeleteFile(std::string_view p) override { return files_.DeleteFile(p); }
    bool MoveFileReplacing(std::string_view f, std::string_view t) override {
        return files_.MoveFileReplacing(f, t);
    }

private:
    class File final : public platform::ReplacementFile {
    public:
        File(std::unique_ptr<platform::ReplacementFile> file, std::size_t budget)
            : file_(std::move(file)), budget_(budget) {}
        bool Write(const std::uint8_t* data, std::size_t length) override {
            if (length > budget_) {
                // What fits is written, as a short write at the end of a disk does.
                file_->Write(data, budget_);
                budget_ = 0;
                return false;
            }
            budget_ -= length;
            return file_->Write(data, length);
        }
        bool Commit() override { return file_->Commit(); }

    private:
        std::unique_ptr<platform::ReplacementFile> file_;
        std::size_t budget_;
    };

    platform::PosixDeviceFiles files_;
    std::size_t budget_;
};

const Bytes kOriginal = RandomBytes(100000, 1);
const Bytes kBlock = RandomBytes(4096, 2);

struct Interruption {
    const char* name;
    // Files the server uses instead of the plain root; none for the plain root.
    std::function<std::unique_ptr<platform::DeviceFiles>(const std::string& root)> files;
    // What the viewer sends after three whole blocks (nothing: it drops the connection).
    std::function<void(FileTransferViewer&)> ending;
    // The log line that tells of it, if any.
    const char* logLine;
};

void PrintTo(const Interruption& interruption, std::ostream* out) { *out << interruption.name; }

class InterruptedUpload : public ::testing::TestWithParam<Interruption> {};

TEST_P(InterruptedUpload, LeavesTheOriginalWholeAndNothingBehind) {
    const Interruption& interruption = GetParam();
    FileTransferServer server;
    const fs::path target = server.Root() / "report.bin";
    WriteFile(target.string(), AsText(kOriginal));
    if (interruption.files) server.Server().Platform().files = interruption.files(server.Root().string());
    ASSERT_TRUE(server.Start());
    FileTransferViewer viewer;
    ASSERT_TRUE(viewer.Connect(server.Port()));
    ASSERT_TRUE(viewer.Send(8, 0, 0, "\\report.bin,x"));
    ASSERT_TRUE(viewer.SendU32(7));
    auto answer = viewer.Next();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->contentType, 9);
    ASSERT_EQ(answer->size, 7u);  // accepted
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(viewer.Send(5, 0, 0, kBlock));
    ASSERT_TRUE(viewer.SyncWithQuery());
    EXPECT_EQ(PendingUploads(server.Root()).size(), 1u);
    EXPECT_EQ(ReadFile(target.string()), AsText(kOriginal));

    if (interruption.ending) {
        interruption.ending(viewer);
        // The viewer must not take the upload for done: the server closes the connection.
        EXPECT_TRUE(viewer.WaitForServerClose());
    } else {
        viewer.Close();
    }
    EXPECT_TRUE(WaitUntil([&] { return PendingUploads(server.Root()).empty(); }))
        << PendingUploads(server.Root()).front();
    EXPECT_EQ(ReadFile(target.string()), AsText(kOriginal));
    std::string log = server.TakeLog();
    if (interruption.logLine) {
        EXPECT_NE(log.find(interruption.logLine), std::string::npos) << log;
    }
    EXPECT_EQ(viewer.StreamProblem(), "");
}

void SendThenEnd(FileTransferViewer& viewer, std::uint32_t size, const Bytes& block) {
    // Later blocks and the end of file find the connection closed or are not served.
    viewer.Send(5, 0, size, block);
    viewer.Send(5, 0, 0, kBlock);
    viewer.Send(6, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Uploads, InterruptedUpload,
    ::testing::Values(
        Interruption{"ViewerDrops", nullptr, nullptr, nullptr},
        Interruption{"DiskFills",
                     [](const std::string& root) { return std::make_unique<FullDisk>(root, 3 * 4096 + 100); },
                     [](FileTransferViewer& viewer) { SendThenEnd(viewer, 0, kBlock); },
                     "#VNCv3_6 write to file failed!\n"},
        Interruption{"BlockDoesNotInflate", nullptr,
                     [](FileTransferViewer& viewer) { SendThenEnd(viewer, 1, ToBytes("not zlib")); },
                     "#VNCv3_6 decompress data failed!\n"}),
    [](const ::testing::TestParamInfo<Interruption>& param) { return std::string(param.param.name); });

// The program itself under a file-size limit (a full disk as the process meets it): the write
// past the limit fails instead of ending the process, the original stays whole, and the
// temporary file goes.
TEST(UploadUnderFileSizeLimit, FailsTheUploadAndTheServerServesOn) {
    TemporaryDirectory home;
    TemporaryDirectory root;
    const std::uint16_t port = FreePort();
    WriteFile(home.File("Tessmirel.ini"),
              "[Tessmirel]\nName =Limits\nSecurity =None\nPassword =\nEncoding =Raw\n"
              "Frequency =50\nDisplay =" + std::to_string(port - 5900) +
                  "\nSilent =1\nIcon =0\nLogging =0\nAutostart =0\n");
    const std::string target = root.File("big.bin");
    WriteFile(target, AsText(kOriginal));
    ChildProcess server({TESSMIREL_EXECUTABLE, "--home", home.Path(), "--files", root.Path(),
                         "--screen", "virtual:64x48", "--input", "virtual", "--ui", "headless"},
                        {"XDG_CONFIG_HOME=" + home.File("config"), "DISPLAY="});
    ASSERT_TRUE(server.Started());
    const rlimit limit{64 * 1024, 64 * 1024};
    ASSERT_EQ(::prlimit(server.Pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
    ASSERT_TRUE(WaitUntil([&] { return IsListening(port); }, 20000));

    FileTransferViewer viewer;
    ASSERT_TRUE(viewer.Connect(port));
    ASSERT_TRUE(viewer.Send(8, 0, 0, "\\big.bin,x"));
    ASSERT_TRUE(viewer.SendU32(1));
    auto answer = viewer.Next();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size, 1u);
    for (int i = 0; i < 20 && !viewer.ServerClosed(); ++i) viewer.Send(5, 0, 0, kBlock);
    viewer.Send(6, 0, 0);
    EXPECT_TRUE(viewer.WaitForServerClose());
    EXPECT_TRUE(WaitUntil([&] { return PendingUploads(root.Path()).empty(); }));
    EXPECT_EQ(ReadFile(target), AsText(kOriginal));
    EXPECT_TRUE(server.Running());

    // A small upload within the limit still replaces the file.
    FileTransferViewer next;
    ASSERT_TRUE(next.Connect(port));
    ASSERT_TRUE(next.Send(8, 0, 0, "\\big.bin,x"));
    ASSERT_TRUE(next.SendU32(2));
    ASSERT_TRUE(next.Next());
    ASSERT_TRUE(next.Send(5, 0, 0, kBlock));
    ASSERT_TRUE(next.Send(6, 0, 0));
    ASSERT_TRUE(next.SyncWithQuery());
    EXPECT_EQ(ReadFile(target), AsText(kBlock));
    EXPECT_TRUE(PendingUploads(root.Path()).empty());
    next.Close();
    viewer.Close();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(20000), 0);
}

}  // namespace
}  // namespace tessmirel::test
