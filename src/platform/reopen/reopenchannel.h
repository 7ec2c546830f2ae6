#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// How a second launch brings the running instance back where the desktop has no "reopen" of
// its own: with no tray host and every window closed, launching the app again is the only way
// back. The running instance listens on a local socket in the user's runtime folder, named
// after the single-instance key; a second launch of the same user asks it to reopen and ends.
// Only the user's own processes get through: the folder and the socket are the user's alone,
// and every peer's user id is checked.
class ReopenChannel : public QObject
{
    Q_OBJECT
public:
    explicit ReopenChannel(const QString &instanceKey, QObject *parent = nullptr);
    ~ReopenChannel() override;

    // Starts listening. Only while this process holds the single-instance guard: a socket found
    // in its place is one a crashed instance left, and is removed. False when it cannot
    // (logged); the instance then runs without it.
    bool listen();
    bool isListening() const;
    QString socketPath() const { return path; }

    // Asks the instance listening under this key to reopen; true once it has answered. Waits at
    // most the given time, so a launch never hangs on an instance that does not answer. Needs
    // no event loop and logs nothing (it runs before the log exists).
    static bool askToReopen(const QString &instanceKey, int timeoutMs = ASK_TIMEOUT_MS);
    // Empty when the user has no runtime folder.
    static QString socketPathFor(const QString &instanceKey);

    static constexpr int ASK_TIMEOUT_MS = 800;
    static constexpr int PEER_TIMEOUT_MS = 5000;

signals:
    void reopenRequested();

private:
    void takeConnections();
    void answer(QLocalSocket *socket);

    QString path;
    QLocalServer *server;
};
