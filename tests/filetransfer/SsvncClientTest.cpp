// ssvnc's own file-transfer client, driven as a person drives it, against the LibVnc dialect:
// ssvncviewer speaks the 3.4 dialect to the server and runs its Java helper (ultraftp.jar), whose
// window is clicked through with xdotool on a private Xvfb. Without a window manager the helper's
// frame sits at the top left corner, so its buttons and list rows are at fixed places.
//
// The helper's local pane starts at "/" and moves only by double clicks on its rows, so the viewer
// runs in a mount namespace whose root holds a known handful of folders (the system's own bound
// in, and "local", the test's scratch folder): its rows are then known. That needs root; the test
// skips without it, and without Xvfb, xdotool, unshare, ssvncviewer, a Java runtime with its X11
// toolkit or the helper's jar.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

#include "tests/filetransfer/FileTransferServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XvfbServer.h"

namespace tessmirel::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHelperJar = "/usr/lib/ssvnc/util/ultraftp.jar";

// The helper's frame, as it lays itself out at 0,0: rows of both lists from y 48, 17 pixels apart.
constexpr int kFirstRowY = 48;
constexpr int kRowHeight = 17;
constexpr int kLocalListX = 40;
constexpr int kRemoteListX = 510;
struct Point {
    int x, y;
};
constexpr Point kSend = {393, 64};
constexpr Point kReceive = {393, 94};
constexpr Point kDelete = {393, 144};
constexpr Point kNewFolder = {393, 174};

std::string RandomText(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string text(count, '\0');
    for (char& c : text) c = static_cast<char>(generator());
    return text;
}

bool OnPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The standard output of a short command (xdotool), run through the shell.
std::string Output(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, count);
        ::pclose(pipe);
    }
    return output;
}

std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start) lines.insert(text.substr(start, end - start));
    return lines;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

class SsvncClient {
  public:
    explicit SsvncClient(std::string display) : display_(std::move(display)) {}

    void Xdotool(const std::string& arguments) const {
        Output("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null");
    }
    std::set<std::string> Windows(const std::string& name) const {
        return Lines(Output("DISPLAY=" + display_ + " xdotool search --name " + Quoted(name) +
                            " 2>/dev/null"));
    }
    void Click(Point at) const {
        Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
    }
    void DoubleClick(Point at) const {
        Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                " click --repeat 2 --delay 80 1");
    }
    // Keys reach a Java window once its focus child has the X focus.
    void TypeInto(const std::string& focusProxy, const std::string& text) const {
        Xdotool("windowfocus " + focusProxy);
        if (!text.empty()) Xdotool("type --delay 20 " + Quoted(text));
        Xdotool("key Return");
    }

  private:
    std::string display_;
};

// A fresh directory under /tmp that the viewer's namespace binds the system's folders into. It is
// removed at the end only when nothing is mounted below it here: removing it through a bind
// mount would remove what the mount shows.
class MountFreeDirectory {
  public:
    MountFreeDirectory() {
        char name[] = "/tmp/tessmirel-ssvnc-XXXXXX";
        if (::mkdtemp(name) != nullptr) path_ = std::string(name) + "/";
    }
    ~MountFreeDirectory() {
        if (path_.empty()) return;
        const std::string mounts = ReadFile("/proc/self/mountinfo");
        if (mounts.find(" " + path_.substr(0, path_.size() - 1)) != std::string::npos) {
            ADD_FAILURE() << "something is mounted below " << path_ << "; left in place";
            return;
        }
        std::error_code error;
        fs::remove_all(path_, error);
    }
    MountFreeDirectory(const MountFreeDirectory&) = delete;
    MountFreeDirectory& operator=(const MountFreeDirectory&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

Point LocalRow(int row) { return {kLocalListX, kFirstRowY + kRowHeight * row}; }
Point RemoteRow(int row) { return {kRemoteListX, kFirstRowY + kRowHeight * row}; }

class SsvncClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root for the viewer's mount namespace";
        ASSERT_FALSE(root_directory_.Path().empty()) << "no folder for the viewer's root";
        for (const char* program : {"xdotool", "unshare", "ssvncviewer", "java"})
            if (!OnPath(program))
                GTEST_SKIP() << "needs " << program << " (packages xdotool, ssvnc, default-jre)";
        if (!fs::exists(kHelperJar)) GTEST_SKIP() << "needs " << kHelperJar << " (package ssvnc)";
        // A headless Java runtime has no windows to show.
        std::string java = Output("readlink -f \"$(command -v java)\"");
        java.erase(java.find_last_not_of('\n') + 1);
        if (!fs::exists(fs::path(java).parent_path().parent_path() / "lib" / "libawt_xawt.so"))
            GTEST_SKIP() << "needs a Java runtime with its X11 toolkit (package default-jre)";
        display_ = xvfb_.Start(1024, 768, 24);
        if (display_.empty()) GTEST_SKIP() << xvfb_.Error();
        const std::string probe = scratch_.File("probe");
        fs::create_directories(probe);
        if (Output("unshare -m sh -c 'mount --make-rprivate / && mount --bind /usr " + probe +
                   " && test -d " + probe + "/bin' 2>/dev/null && echo yes") != "yes\n")
            GTEST_SKIP() << "no mount namespaces with bind mounts here";
    }

    // The listing of the viewer's root as the helper shows it: "[..]", then the folders in the
    // order of their lower-case names.
    int LocalRootRow(const std::string& name) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_))
            names.push_back(entry.path().filename().string());
        auto lower = [](std::string text) {
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        std::sort(names.begin(), names.end(),
                  [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
        return 1 + static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    }

    // The viewer in its own mount namespace rooted at root_, whose /local is local_.
    std::unique_ptr<ChildProcess> StartViewer(std::uint16_t port) {
        root_ = root_directory_.Path();
        root_.pop_back();  // without its trailing "/"
        local_ = scratch_.File("local");
        for (const char* folder :
             {"usr", "etc", "var", "dev", "proc", "sys", "tmp/.X11-unix", "root", "local"})
            fs::create_directories(root_ + "/" + folder);
        fs::create_directories(local_);
        for (const char* link : {"bin", "lib", "lib64", "sbin"})
            if (fs::is_symlink(std::string("/") + link))
                fs::create_symlink(std::string("usr/") + link, root_ + "/" + link);
        const std::string viewer =
            "cd /local && DISPLAY=" + display_ +
            " DEBUG_HandleFileXfer=1 exec ssvncviewer -rfbversion 3.4 -encodings raw "
            "-xrm '*desktop.translations: #override <Key>F9: ToggleFileXfer()' 127.0.0.1::" +
            std::to_string(port);
        // Private propagation before any bind: nothing mounted there may show outside, where
        // the root's folder is removed again.
        std::string script = "mount --make-rprivate / && ";
        for (const char* folder : {"usr", "etc", "var", "sys", "dev", "proc"})
            script += "mount --rbind /" + std::string(folder) + " " + root_ + "/" + folder + " && ";
        script += "mount --bind /tmp/.X11-unix " + root_ + "/tmp/.X11-unix && mount --bind " +
                  local_ + " " + root_ + "/local && exec chroot " + root_ + " /bin/sh -c \"" +
                  viewer + "\"";
        std::string unshare = Output("command -v unshare");
        unshare.erase(unshare.find_last_not_of('\n') + 1);
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{unshare, "-m", "--propagation", "private", "/bin/sh", "-c",
                                     script},
            std::vector<std::string>{}, scratch_.File("viewer.out"));
    }

    std::string ViewerOutput() const { return ReadFile(scratch_.File("viewer.out")); }

    XvfbServer xvfb_;
    std::string display_;
    TemporaryDirectory scratch_;
    MountFreeDirectory root_directory_;
    std::string root_;
    std::string local_;
};

TEST_F(SsvncClientTest, ListsDownloadsUploadsCreatesAndDeletes) {
    FileTransferServer server(20, FileTransferDialect::LibVnc);
    const fs::path files = server.Root();
    const std::string big = RandomText(3 << 20, 1);
    WriteFile((files / "big3m.bin").string(), big);
    WriteFile((files / "a[1].txt").string(), "bracketed");
    WriteFile((files / "a1.txt").string(), "plain");
    fs::create_directories(files / "sub");
    WriteFile((files / "sub" / "inner.txt").string(), "inner");
    ASSERT_TRUE(server.Start());
    // The viewer serves its helper's socket between the server's messages: a screen that never
    // changes would leave the helper waiting.
    server.Animate();
    auto log = [&] { return ReadFile(server.Server().Log().BuildPath()); };

    std::unique_ptr<ChildProcess> viewer = StartViewer(server.Port());
    const std::string upload = RandomText(2 << 20, 2);
    WriteFile(local_ + "/up2m.bin", upload);
    SsvncClient client(display_);
    std::string desktop;
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::set<std::string> found = client.Windows("^SSVNC");
            if (!found.empty()) desktop = *found.begin();
            return !desktop.empty();
        },
        20000))
        << ViewerOutput();

    // F9 (bound above) toggles the file transfer, as the menu's entry does.
    client.Xdotool("windowfocus " + desktop);
    client.Xdotool("mousemove --window " + desktop + " 20 20 key F9");
    ASSERT_TRUE(
        WaitUntil([&] { return !client.Windows("^Ultr@VNC File Transfer$").empty(); }, 30000))
        << ViewerOutput();
    // The drive list, then the root's listing with its four entries, and the helper is alive.
    ASSERT_TRUE(WaitUntil(
        [&] { return log().find("#VNCv3_6 listing of \\: 4 entries\n") != std::string::npos; },
        20000))
        << ViewerOutput();
    ASSERT_TRUE(WaitUntil(
        [&] { return ViewerOutput().find("changeLocalDirectory: /") != std::string::npos; }));

    // The local pane into /local.
    const int localRow = LocalRootRow("local");
    ASSERT_TRUE(WaitUntil(
        [&] {
            client.DoubleClick(LocalRow(localRow));
            return WaitUntil(
                [&] {
                    return ViewerOutput().find("changeLocalDirectory: /local") != std::string::npos;
                },
                2000);
        },
        20000))
        << ViewerOutput();

    // Remote rows: [sub], a1.txt, a[1].txt, big3m.bin. Downloads land in /local.
    client.Click(RemoteRow(3));
    client.Click(kReceive);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return fs::exists(local_ + "/big3m.bin") &&
                   fs::file_size(local_ + "/big3m.bin") == big.size();
        },
        30000))
        << ViewerOutput();
    EXPECT_TRUE(ReadFile(local_ + "/big3m.bin") == big) << "the 3 MiB download differs";
    client.Click(RemoteRow(2));
    client.Click(kReceive);
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(local_ + "/a[1].txt") == "bracketed"; }, 20000))
        << ViewerOutput();

    // Into the subfolder, by its full path.
    const std::size_t subListings = Count(log(), "#VNCv3_6 listing of \\sub\\:");
    client.DoubleClick(RemoteRow(0));
    ASSERT_TRUE(WaitUntil(
        [&] { return Count(log(), "#VNCv3_6 listing of \\sub\\: 1 entry\n") > subListings; },
        20000))
        << ViewerOutput();

    // Local rows: [..], a[1].txt, big3m.bin, up2m.bin.
    client.Click(LocalRow(3));
    client.Click(kSend);
    ASSERT_TRUE(
        WaitUntil([&] { return ReadFile((files / "sub" / "up2m.bin").string()) == upload; }, 30000))
        << ViewerOutput();
    ASSERT_TRUE(WaitUntil(
        [&] { return log().find("#VNCv3_6 listing of \\sub\\: 2 entries\n") != std::string::npos; },
        20000));

    // A new folder in the remote pane: a remote row chosen first, then the name in its dialog.
    std::set<std::string> proxies = client.Windows("^FocusProxy$");
    client.Click(RemoteRow(0));
    client.Click(kNewFolder);
    std::string dialog;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const std::string& window : client.Windows("^FocusProxy$"))
                if (!proxies.count(window)) dialog = window;
            return !dialog.empty();
        },
        20000));
    client.TypeInto(dialog, "newdir");
    ASSERT_TRUE(WaitUntil([&] { return fs::is_directory(files / "sub" / "newdir"); }, 20000))
        << ViewerOutput();
    ASSERT_TRUE(WaitUntil(
        [&] { return log().find("#VNCv3_6 listing of \\sub\\: 3 entries\n") != std::string::npos; },
        20000));

    // Delete inner.txt (rows: [newdir], inner.txt, up2m.bin), confirmed in its dialog.
    proxies = client.Windows("^FocusProxy$");
    client.Click(RemoteRow(1));
    client.Click(kDelete);
    dialog.clear();
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const std::string& window : client.Windows("^FocusProxy$"))
                if (!proxies.count(window)) dialog = window;
            return !dialog.empty();
        },
        20000));
    client.TypeInto(dialog, "");
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(files / "sub" / "inner.txt"); }, 20000))
        << ViewerOutput();
    ASSERT_TRUE(WaitUntil(
        [&] { return Count(log(), "#VNCv3_6 listing of \\sub\\: 2 entries\n") >= 2; }, 20000));

    // Nothing else was touched, and both the viewer and its helper are still there.
    EXPECT_EQ(ReadFile((files / "a1.txt").string()), "plain");
    EXPECT_EQ(ReadFile((files / "sub" / "up2m.bin").string()), upload);
    EXPECT_TRUE(viewer->Running());
    EXPECT_FALSE(client.Windows("^Ultr@VNC File Transfer$").empty());
    const std::string output = ViewerOutput();
    EXPECT_EQ(output.find("Exception"), std::string::npos) << output;
    const std::string lines = log();
    EXPECT_NE(lines.find("#VNCv3_6 download of \\big3m.bin: 3145728 bytes\n"), std::string::npos);
    EXPECT_NE(lines.find("#VNCv3_6 download of \\a[1].txt: 9 bytes\n"), std::string::npos);
    EXPECT_NE(lines.find("#VNCv3_6 new folder \\sub\\newdir: created\n"), std::string::npos);
    EXPECT_NE(lines.find("#VNCv3_6 delete of \\sub\\inner.txt: done\n"), std::string::npos);
}

}  // namespace
}  // namespace tessmirel::test
