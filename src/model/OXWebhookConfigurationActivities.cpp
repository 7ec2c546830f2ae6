// The webhook's activities: a map from a text to a list of texts, read and written member by
// member, so that a second read merges into what the map holds rather than replacing it.
#include "OXWebhookConfiguration.h"

namespace Oxvel {

void OXWebhookConfiguration::initActivities()
{
    activities = new QMap<QString, QList<QString *> *>();
    m_activities_isSet = false;
}

void OXWebhookConfiguration::readActivities(const QJsonValue &value)
{
    if (!value.isObject()) {
        return;
    }
    const QJsonObject members = value.toObject();
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        auto *list = new QList<QString *>();
        setValue(&list, it.value(), QStringLiteral("QList"), QStringLiteral("QString"));
        // A name read again gets the new list; names the object lacks keep theirs.
        deleteOwned(activities->value(it.key()));
        activities->insert(it.key(), list);
    }
}

void OXWebhookConfiguration::writeActivities(QJsonObject &jsonOut) const
{
    QJsonObject members;
    for (auto it = activities->constBegin(); it != activities->constEnd(); ++it) {
        toJsonArray(reinterpret_cast<QList<void *> *>(it.value()), members, it.key(),
                    QStringLiteral("QString"));
    }
    jsonOut.insert(QStringLiteral("activities"), members);
}

bool OXWebhookConfiguration::hasActivities() const
{
    return !activities->isEmpty();
}

void OXWebhookConfiguration::cleanupActivities()
{
    for (QList<QString *> *list : qAsConst(*activities)) {
        deleteOwned(list);
    }
    delete activities;
}

} // namespace Oxvel
