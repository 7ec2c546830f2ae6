#include "dashboardtestutil.h"

#include "fakeservice.h"
#include "oxusersession.h"
#include "platform/crashreport/crashreporter.h"
#include "testsupport/testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTranslator>

namespace DashboardTest {

bool installCatalogue()
{
    static QTranslator translator;
    if (!translator.isEmpty())
        return true;
    return translator.load(QStringLiteral(":/translations/OxvelDesktop_en_US.qm")) &&
           QCoreApplication::installTranslator(&translator);
}

QJsonObject fixture(const QString &name)
{
    QFile file(OxvelTest::dataPath(QStringLiteral("dashboard/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool startService(OxvelTest::FakeService &service)
{
    // The session singleton shuts crash reporting down when it is destroyed at exit, so the
    // reporter's own static state must be made first (and so destroyed last).
    CrashReporter::isEnabled();
    if (!installCatalogue() || !service.start())
        return false;
    useService(service);
    return true;
}

void answerMessageBoxes(QList<MessageBox::Request> &boxes)
{
    MessageBox::setHandler([&boxes](const MessageBox::Request &request) {
        boxes.append(request);
        return QMessageBox::Ok;
    });
}

void useService(const OxvelTest::FakeService &service, bool production)
{
    OXUserSession *session = OXUserSession::GetInstance();
    // The session keeps an environment it already has, whatever kind it is told: another one
    // in between makes it take the kind.
    if (session->environmentPath() == service.baseUrl() && session->isProduction() != production)
        session->setEnvironment(QStringLiteral("http://127.0.0.1:9"), production);
    session->setEnvironment(service.baseUrl(), production);
}

OxvelTest::FakeTokens grantTokens(OxvelTest::FakeService &service, bool isRefresh)
{
    const OxvelTest::FakeTokens tokens = service.issueTokens();
    OXUserSession *session = OXUserSession::GetInstance();
    session->saveSession({{QStringLiteral("access_token"), tokens.accessToken},
                          {QStringLiteral("refresh_token"), tokens.refreshToken},
                          {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                          {QStringLiteral("expires_in"), tokens.expiresIn}});
    emit session->tokenReceived(isRefresh);
    return tokens;
}

} // namespace DashboardTest
