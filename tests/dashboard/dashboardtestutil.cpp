#include "dashboardtestutil.h"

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

} // namespace DashboardTest
