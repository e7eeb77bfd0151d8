#pragma once

#include <QLocalServer>
#include <QString>
#include <functional>
#include <memory>

#include "platform/InstanceChannel.h"

namespace tessmirel::platform {

// The single-instance signal as a local socket named "Tessmirel" in a directory (the home
// directory, so that each settings file has its own instance). A second instance connects,
// sends one request byte and waits for the answer byte, which the first instance sends when its
// request handler has returned, or for the connection to close.
class QtInstanceChannel final : public InstanceChannel {
public:
    explicit QtInstanceChannel(const std::string& directory);
    ~QtInstanceChannel() override;

    bool ClaimFirstInstance() override;
    void SetRequestHandler(std::function<void()> handler) override;

    QString SocketPath() const { return socketPath_; }

private:
    void OnNewConnection();

    QString socketPath_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> handler_;
};

}  // namespace tessmirel::platform
