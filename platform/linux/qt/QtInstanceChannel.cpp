#include "platform/linux/qt/QtInstanceChannel.h"

#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <cerrno>
#include <cstdio>

#include <poll.h>
#include <unistd.h>

#include "platform/linux/system/TerminationSignals.h"

namespace tessmirel::platform {

namespace {

constexpr char kRequest = 'S';  // show the options sheet
constexpr char kAnswer = 'D';   // done: the sheet was closed, or was open already
constexpr int kConnectMilliseconds = 2000;
constexpr int kLockMilliseconds = 10000;

QString Join(const std::string& directory, const char* name) {
    QString path = QString::fromStdString(directory);
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path + QLatin1String(name);
}

// The termination signals' descriptor, closed when the wait ends.
class SignalDescriptor {
public:
    SignalDescriptor() : descriptor_(TerminationSignalDescriptor()) {}
    ~SignalDescriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    SignalDescriptor(const SignalDescriptor&) = delete;
    SignalDescriptor& operator=(const SignalDescriptor&) = delete;
    int Get() const { return descriptor_; }

private:
    int descriptor_;
};

// Waits until the socket has something to read or has closed (true), or SIGINT or SIGTERM
// arrives (false). The signals are blocked in the whole process, so only their descriptor sees
// them; without one the wait is the socket's alone.
bool WaitForSocketOrSignal(QLocalSocket& socket, const SignalDescriptor& termination) {
    pollfd watched[2] = {{static_cast<int>(socket.socketDescriptor()), POLLIN, 0},
                         {termination.Get(), POLLIN, 0}};
    const nfds_t count = termination.Get() >= 0 ? 2 : 1;
    while (::poll(watched, count, -1) < 0)
        if (errno != EINTR) return true;
    return count == 1 || watched[1].revents == 0;
}

// Asks for the sheet and waits for the answer, however long the running instance's sheet stays
// open; a connection that closes instead ends the wait too, and so does SIGINT or SIGTERM (the
// waiting instance is then ended like any second instance).
void AskRunningInstance(QLocalSocket& socket) {
    SignalDescriptor termination;
    socket.write(&kRequest, 1);
    socket.flush();
    socket.waitForBytesWritten(kConnectMilliseconds);
    while (socket.state() == QLocalSocket::ConnectedState && socket.bytesAvailable() == 0) {
        if (!WaitForSocketOrSignal(socket, termination)) {
            std::fputs("tessmirel: ended while waiting for the running instance's options sheet\n",
                       stderr);
            return;
        }
        // Takes in what arrived, or notices the close.
        socket.waitForReadyRead(0);
    }
}

}  // namespace

QtInstanceChannel::QtInstanceChannel(const std::string& directory)
    : socketPath_(Join(directory, kInstanceChannelName)) {}

QtInstanceChannel::~QtInstanceChannel() {
    if (server_) server_->close();
}

bool QtInstanceChannel::ClaimFirstInstance() {
    // The lock keeps two instances starting at once from both finding no channel and both
    // claiming it; it is held only while the channel is looked for and claimed.
    auto lock = std::make_unique<QLockFile>(socketPath_ + QStringLiteral(".lock"));
    bool locked = lock->tryLock(kLockMilliseconds);
    QLocalSocket running;
    running.connectToServer(socketPath_);
    if (running.waitForConnected(kConnectMilliseconds)) {
        lock.reset();
        AskRunningInstance(running);
        return false;
    }
    QLocalServer::removeServer(socketPath_);  // left behind by an instance that died
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        std::fprintf(stderr, "tessmirel: single-instance channel %s: %s\n",
                     socketPath_.toLocal8Bit().constData(),
                     server_->errorString().toLocal8Bit().constData());
        server_.reset();
        return true;
    }
    if (!locked) std::fputs("tessmirel: single-instance lock not taken\n", stderr);
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                     [this] { OnNewConnection(); });
    return true;
}

void QtInstanceChannel::SetRequestHandler(std::function<void()> handler) {
    handler_ = std::move(handler);
}

void QtInstanceChannel::OnNewConnection() {
    while (QLocalSocket* connection = server_->nextPendingConnection()) {
        QObject::connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        QObject::connect(connection, &QLocalSocket::readyRead, connection, [this, connection] {
            QPointer<QLocalSocket> guard(connection);
            QByteArray request = connection->readAll();
            if (!request.contains(kRequest)) return;
            // The handler runs the sheet's own loop; the connection may close meanwhile.
            if (handler_) handler_();
            if (guard.isNull()) return;
            guard->write(&kAnswer, 1);
            guard->flush();
            guard->disconnectFromServer();
        });
    }
}

}  // namespace tessmirel::platform
