#include "uSingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kConnectTimeoutMs = 1000;
const QByteArray kActivate = "activate\n";

QString DefaultRuntimeDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

} // namespace

TSingleInstance::TSingleInstance(const QString& name, const QString& runtimeDir, QObject* parent)
    : QObject(parent)
    , name_(name)
    , dir_(runtimeDir.isEmpty() ? DefaultRuntimeDir() : runtimeDir)
{
}

TSingleInstance::~TSingleInstance()
{
    if (server_)
        server_->close();
    if (lock_)
        lock_->unlock();
}

QString TSingleInstance::LockPath() const
{
    return QDir(dir_).filePath(name_ + ".lock");
}

QString TSingleInstance::SocketPath() const
{
    return QDir(dir_).filePath(name_ + ".socket");
}

bool TSingleInstance::AnotherInstanceRuns()
{
    QDir().mkpath(dir_);
    // Starts at the same moment take the lock one after the other: taking over a stale lock (remove it, make a
    // new one) is not atomic, and two starts that both found the same stale lock could otherwise both run. The
    // kernel lets go of the guard when its process ends, however it ends.
    const int guard = ::open(
        QFile::encodeName(LockPath() + QStringLiteral(".guard")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (guard >= 0)
        while (::flock(guard, LOCK_EX) != 0 && errno == EINTR) { }
    const auto release = qScopeGuard([guard] {
        if (guard >= 0)
            ::close(guard);
    });
    lock_ = std::make_unique<QLockFile>(LockPath());
    // A lock left behind by a crashed process is taken over: QLockFile checks whether its owner lives.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        Listen();
        return false;
    }
    if (lock_->error() == QLockFile::LockFailedError) {
        NotifyRunning();
        lock_.reset();
        return true;
    }
    // The folder cannot hold a lock (permissions, full disk): run without the guard.
    lock_.reset();
    return false;
}

void TSingleInstance::Listen()
{
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(SocketPath());
    if (!server_->listen(SocketPath()))
        return;
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().startsWith(kActivate.trimmed()))
                    emit activationRequested();
                socket->disconnectFromServer();
            });
        }
    });
}

bool TSingleInstance::NotifyRunning() const
{
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kActivate);
    socket.flush();
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.waitForDisconnected(kConnectTimeoutMs);
    return true;
}

void BringWindowForward(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
