#include "fakeservice.h"

#include "oxvelconfig.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace OxvelTest {

FakeReply FakeReply::json(int status, const QByteArray &body)
{
    FakeReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

class FakeService::Private
{
public:
    QTcpServer server;
    bool demo = false;
    bool requireAuth = true;
    int expiresIn = 3600;
    QStringList clientIds{QString::fromLatin1(OxvelConfig::kClientIdProd),
                          QString::fromLatin1(OxvelConfig::kClientId)};
    QList<FakeRequest> requests;
    QList<FakeAuthorization> authorizations;
    QList<FakeTokens> issued;
    QList<FakeRevocation> revocations;
    QStringList revoked;
    QList<FakeEnvelope> envelopes;
    FakeData data;
};

FakeService::FakeService(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
}

FakeService::~FakeService() = default;

bool FakeService::start(quint16 port)
{
    return d->server.listen(QHostAddress::LocalHost, port);
}

void FakeService::stop()
{
    d->server.close();
}

bool FakeService::isListening() const
{
    return d->server.isListening();
}

quint16 FakeService::port() const
{
    return d->server.serverPort();
}

QString FakeService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString FakeService::restUrl(bool production) const
{
    return production ? baseUrl() : baseUrl() + QStringLiteral("/ws/api");
}

QString FakeService::oauthUrl(bool production) const
{
    return baseUrl() + (production ? QStringLiteral("/oauth") : QStringLiteral("/ws/oauth"));
}

void FakeService::setDemoMode(bool on)
{
    d->demo = on;
}

bool FakeService::demoMode() const
{
    return d->demo;
}

void FakeService::script(const QByteArray &, const QByteArray &, const FakeReply &) {}
void FakeService::clearScripts() {}
void FakeService::releaseHeld() {}

QList<FakeRequest> FakeService::requests() const
{
    return d->requests;
}

QList<FakeRequest> FakeService::requests(const QByteArray &path) const
{
    QList<FakeRequest> matching;
    for (const FakeRequest &r : d->requests) {
        if (r.path == path)
            matching.append(r);
    }
    return matching;
}

void FakeService::clearRequests()
{
    d->requests.clear();
}

void FakeService::setClientIds(const QStringList &ids)
{
    d->clientIds = ids;
}

QStringList FakeService::clientIds() const
{
    return d->clientIds;
}

void FakeService::setExpiresIn(int seconds)
{
    d->expiresIn = seconds;
}

void FakeService::setRequireAuth(bool on)
{
    d->requireAuth = on;
}

QString FakeService::issueCode(const QString &, const QString &, const QString &)
{
    return {};
}

FakeTokens FakeService::issueTokens()
{
    return {};
}

void FakeService::revoke(const QString &) {}

bool FakeService::validAccessToken(const QString &) const
{
    return false;
}

bool FakeService::validRefreshToken(const QString &) const
{
    return false;
}

QStringList FakeService::pendingCodes() const
{
    return {};
}

QList<FakeAuthorization> FakeService::authorizations() const
{
    return d->authorizations;
}

QList<FakeTokens> FakeService::issuedTokens() const
{
    return d->issued;
}

QList<FakeRevocation> FakeService::revocations() const
{
    return d->revocations;
}

QStringList FakeService::revoked() const
{
    return d->revoked;
}

FakeData &FakeService::data()
{
    return d->data;
}

void FakeService::setData(const FakeData &data)
{
    d->data = data;
}

void FakeService::addFile(const QByteArray &, const FakeFile &) {}

QList<FakeEnvelope> FakeService::envelopes() const
{
    return d->envelopes;
}

void FakeService::clearEnvelopes()
{
    d->envelopes.clear();
}

} // namespace OxvelTest
