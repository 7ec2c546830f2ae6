#include "reopenchannel.h"

#include "runguard.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray request("reopen\n");
const QByteArray reply("ok\n");

// Whether the peer at the other end of a local socket runs as this process's user.
bool isOwnUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer))
        return false;
    return peer.uid == ::geteuid();
}

// Waits for the socket to be ready for `events` until the deadline; false on time-out or error.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int result = ::poll(&entry, 1, int(deadline.remainingTime()));
        if (result > 0)
            return (entry.revents & events) != 0;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd(fd)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    const int fd;
};

} // namespace

ReopenChannel::ReopenChannel(const QString &instanceKey, QObject *parent)
    : QObject(parent)
    , path(socketPathFor(instanceKey))
    , server(new QLocalServer(this))
{
    // The folder is the user's alone already; the socket is made so as well.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, &ReopenChannel::takeConnections);
}

ReopenChannel::~ReopenChannel() = default;

QString ReopenChannel::socketPathFor(const QString &instanceKey)
{
    // Qt checks that the runtime folder is the user's own and private to them.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(RunGuard::generateKeyHash(instanceKey, QStringLiteral("_reopenKey")));
}

bool ReopenChannel::listen()
{
    if (path.isEmpty()) {
        qWarning() << "No runtime folder: a second launch cannot reopen this instance";
        return false;
    }
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        qWarning() << "A second launch cannot reopen this instance:" << server->errorString();
        return false;
    }
    return true;
}

bool ReopenChannel::isListening() const
{
    return server->isListening();
}

void ReopenChannel::takeConnections()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isOwnUser(socket->socketDescriptor())) {
            qWarning() << "Refused a reopen request from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
        // A launch asks at once; a peer that says nothing is not kept.
        QTimer::singleShot(PEER_TIMEOUT_MS, socket, &QLocalSocket::abort);
        if (socket->bytesAvailable() > 0)
            answer(socket);
    }
}

void ReopenChannel::answer(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        // Anything longer than the request is not one.
        if (socket->bytesAvailable() > request.size())
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(request.size() + 1);
    if (line != request) {
        socket->abort();
        return;
    }
    qDebug() << "Reopen requested by another launch";
    // The answer goes out now: left in the socket's buffer it would wait for the event loop,
    // after the reopening, and the asking launch gives up within a second.
    socket->write(reply);
    socket->flush();
    socket->disconnectFromServer();
    emit reopenRequested();
}

bool ReopenChannel::askToReopen(const QString &instanceKey, int timeoutMs)
{
    const QByteArray name = QFile::encodeName(socketPathFor(instanceKey));
    sockaddr_un address{};
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));

    const QDeadlineTimer deadline(timeoutMs);
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd < 0)
        return false;
    // A local connection is made at once or not at all (nobody listens, or the instance is
    // too busy to take it).
    if (::connect(socket.fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0)
        return false;
    if (::send(socket.fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
        return false;

    QByteArray answer;
    while (answer.size() < reply.size() && waitFor(socket.fd, POLLIN, deadline)) {
        char buffer[16];
        const ssize_t got = ::recv(socket.fd, buffer, sizeof(buffer), 0);
        if (got <= 0 && !(got < 0 && (errno == EINTR || errno == EAGAIN)))
            break;
        if (got > 0)
            answer.append(buffer, int(got));
    }
    return answer == reply;
}
