#include "dashboardtestutil.h"

#include "fakeservice.h"
#include "oxusersession.h"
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

void useService(const OxvelTest::FakeService &service)
{
    OXUserSession::GetInstance()->setEnvironment(service.baseUrl(), true);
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
