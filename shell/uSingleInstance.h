#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

// One running program per user. The first instance holds a lock file in the user's runtime folder and
// listens on a local socket beside it; a later start finds the lock taken, asks the running instance
// through the socket to bring its main window forward, and ends.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // runtimeDir: where the lock and the socket live; empty means the user's runtime folder.
    explicit TSingleInstance(const QString& name, const QString& runtimeDir = QString(), QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when another instance already runs: it has been told to come forward and this one should end.
    // False when this process is now the running instance (it keeps the lock until it ends).
    bool AnotherInstanceRuns();

    QString LockPath() const;
    QString SocketPath() const;

signals:
    // A later start asked this instance to bring its main window forward.
    void activationRequested();

private:
    void Listen();
    bool NotifyRunning() const;

    QString name_;
    QString dir_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

class QWidget;

// Brings a main window forward: restored when minimised, else raised and activated.
void BringWindowForward(QWidget* window);
