/*
 * Signs the session in against the fake service and stands in for the desktop and the user.
 * Desktop and MessageBoxes work through process-wide hooks, which they take in their constructors
 * and give back in their destructors. A second object of either class alive at the same time would
 * therefore replace the hooks of the first.
 */
#include "actionstestutil.h"

#include "oxusersession.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QVariantMap>

namespace ActionsTest {

namespace {
// Walked by both the constructor and the destructor of Desktop, so a scheme added here is taken
// over and given back.
const QStringList remoteToolSchemes{QStringLiteral("teamviewer10"), QStringLiteral("st-business"),
                                    QStringLiteral("oxvelconnect")};
} // namespace

OxvelTest::FakeTokens signIn(OxvelTest::FakeService &service, bool production)
{
    auto *session = OXUserSession::GetInstance();
    // The session keeps an environment it already has, whatever kind it is told: another one
    // in between makes it take the kind.
    if (session->environmentPath() == service.baseUrl() && session->isProduction() != production)
        session->setEnvironment(QStringLiteral("http://127.0.0.1:9"), production);
    session->setEnvironment(service.baseUrl(), production);
    // Tokens belong to the client that refreshes them later.
    service.setClientIds({session->getClientId()});
    const OxvelTest::FakeTokens tokens = service.issueTokens();
    session->saveSession({{QStringLiteral("access_token"), tokens.accessToken},
                          {QStringLiteral("refresh_token"), tokens.refreshToken},
                          {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                          {QStringLiteral("expires_in"), tokens.expiresIn}});
    return tokens;
}

QString downloadsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir().mkpath(folder);
    return folder;
}

QString sha256(const QByteArray &content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

Desktop::Desktop()
{
    setFollowAuthorize(false);
    install();
    // Qt calls the handler by its name, so "openUrl" must stay an invokable method of the base
    // class.
    for (const QString &scheme : remoteToolSchemes)
        QDesktopServices::setUrlHandler(scheme, this, "openUrl");
}

Desktop::~Desktop()
{
    for (const QString &scheme : remoteToolSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

} // namespace ActionsTest

namespace ActionsTest {

MessageBoxes::MessageBoxes()
{
    install();
}

void MessageBoxes::install()
{
    // `answer` is read when a box is shown, so a test can change it between two boxes.
    MessageBox::setHandler([this](const MessageBox::Request &request) {
        boxes.append(request);
        return answer;
    });
}

MessageBoxes::~MessageBoxes()
{
    // The handler holds a pointer to this object and must not outlive it.
    MessageBox::setHandler({});
}

} // namespace ActionsTest
