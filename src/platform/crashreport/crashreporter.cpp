#include "crashreporter.h"

int CrashReporter::start(const Options &)
{
    return Started;
}

void CrashReporter::shutdown() {}

bool CrashReporter::isEnabled()
{
    return false;
}

QString CrashReporter::sdkName()
{
    return QStringLiteral("oxvel.crashreport");
}

QString CrashReporter::version()
{
    return QStringLiteral("1.0.0");
}

void CrashReporter::setUser(const QJsonObject &) {}
void CrashReporter::removeUser() {}
void CrashReporter::setExtra(const QString &, const QJsonValue &) {}
void CrashReporter::removeExtra(const QString &) {}
void CrashReporter::setTag(const QString &, const QString &) {}
void CrashReporter::removeTag(const QString &) {}

QJsonObject CrashReporter::newEvent()
{
    return {};
}

QJsonObject CrashReporter::newMessageEvent(Level, const QString &, const QString &)
{
    return {};
}

QJsonObject CrashReporter::newException(const QString &type, const QString &value)
{
    return {{QStringLiteral("type"), type}, {QStringLiteral("value"), value}};
}

QString CrashReporter::captureEvent(const QJsonObject &)
{
    return {};
}

QString CrashReporter::queuePath()
{
    return {};
}
