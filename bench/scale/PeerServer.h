#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel::bench {

// A VNC server measured as a process of its own, on a port of 127.0.0.1 that was free, with its
// output in a file of a temporary home. Stopped with SIGTERM at destruction (SIGKILL when it
// does not end within a few seconds).
class PeerServer {
public:
    // The real program: --screen `screen`, --ui headless, a home whose Tessmirel.ini sets
    // Frequency 100 and Encoding Hextile. `display`, when given, becomes DISPLAY.
    // `extra` flags follow the others (say, "--updates", "requested").
    static std::unique_ptr<PeerServer> Tessmirel(const std::string& screen, const std::string& input,
                                                 const std::string& display, std::string& error,
                                                 const std::vector<std::string>& extra = {});
    // x11vnc from Debian on the X display, shared, without a password, loopback only.
    static std::unique_ptr<PeerServer> X11vnc(const std::string& display, std::string& error);

    // TigerVNC's x0vncserver on the X display, loopback only, no security, shared. Debian's
    // x0vncserver is a Perl wrapper; the server itself, X0tigervnc, is run directly so that its
    // CPU time is the server's.
    static std::unique_ptr<PeerServer> X0vnc(const std::string& display, std::string& error);

    // The executable of that name on the PATH, or empty.
    static std::string FindProgram(const std::string& name);

    ~PeerServer();
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    int Pid() const { return process_->Pid(); }
    std::uint16_t Port() const { return port_; }

private:
    PeerServer() = default;
    // Starts the program and waits (bounded) until its port listens.
    bool Launch(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                std::string& error);

    test::TemporaryDirectory home_;
    std::uint16_t port_ = 0;
    std::unique_ptr<test::ChildProcess> process_;
};

}  // namespace tessmirel::bench
