#include "actionstestutil.h"

#include "oxusersession.h"

#include <algorithm>

#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QVariantMap>
#include <QtGlobal>

namespace ActionsTest {

namespace {
const QStringList remoteToolSchemes{QStringLiteral("teamviewer10"), QStringLiteral("st-business"),
                                    QStringLiteral("oxvelconnect")};
} // namespace

OxvelTest::FakeTokens signIn(OxvelTest::FakeService &service)
{
    auto *session = OXUserSession::GetInstance();
    session->setEnvironment(service.baseUrl(), true);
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

Desktop::Desktop()
{
    setFollowAuthorize(false);
    install();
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
    MessageBox::setHandler([this](const MessageBox::Request &request) {
        boxes.append(request);
        return answer;
    });
}

MessageBoxes::~MessageBoxes()
{
    MessageBox::setHandler({});
}

} // namespace ActionsTest

namespace ActionsTest {

namespace {

QStringList &loggedLines()
{
    static QStringList lines;
    return lines;
}

QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void recordLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    loggedLines().append(text);
    if (previousHandler())
        previousHandler()(type, context, text);
}

} // namespace

LogWatch::LogWatch()
{
    loggedLines().clear();
    previousHandler() = qInstallMessageHandler(&recordLine);
}

LogWatch::~LogWatch()
{
    qInstallMessageHandler(previousHandler());
}

int LogWatch::count(const QStringList &texts) const
{
    int found = 0;
    for (const QString &line : loggedLines())
        found +=
            std::any_of(texts.cbegin(), texts.cend(), [&line](const QString &t) { return line.contains(t); });
    return found;
}

} // namespace ActionsTest
