#pragma once

namespace tessmirel {

// What the shell does with the server, on the user-interface thread.
class ServerControl {
public:
    virtual ~ServerControl() = default;
    virtual bool IsRunning() const = 0;
    // Hands the shell's observer to the server and starts it with the six server settings
    // (Display, Encoding, Security, Password, Frequency, Name) and the main window.
    virtual void Start() = 0;
    // Stops the running server: closes every connection and joins the server's threads.
    virtual void Stop() = 0;
    // Connects out to the listening viewer held in the settings, as last applied.
    virtual void ConnectToViewer() = 0;
};

}  // namespace tessmirel
