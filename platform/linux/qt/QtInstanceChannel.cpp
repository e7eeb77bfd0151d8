#include "platform/linux/qt/QtInstanceChannel.h"

#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <cstdio>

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

// Asks for the sheet and waits for the answer, however long the running instance's sheet stays
// open; a connection that closes instead ends the wait too.
void AskRunningInstance(QLocalSocket& socket) {
    socket.write(&kRequest, 1);
    socket.flush();
    socket.waitForBytesWritten(kConnectMilliseconds);
    while (socket.state() == QLocalSocket::ConnectedState && socket.bytesAvailable() == 0)
        socket.waitForReadyRead(-1);
}

}  // namespace

QtInstanceChannel::QtInstanceChannel(const std::string& directory)
    : socketPath_(Join(directory, "Tessmirel")) {}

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
