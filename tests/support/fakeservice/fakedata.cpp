#include "fakedata.h"

namespace OxvelTest {

QJsonObject FakeData::device(int id) const
{
    for (const QJsonValue &v : devices) {
        if (v.toObject().value(QStringLiteral("id")).toInt() == id)
            return v.toObject();
    }
    return {};
}

FakeData FakeData::demo()
{
    return {};
}

FakeData FakeData::generated(int, int, quint32)
{
    return {};
}

QJsonObject generateDevice(int id, int organizationId, quint32)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("organizationId"), organizationId}};
}

QByteArray generatedDevicesDetailedJson(int, int, quint32)
{
    return "[]";
}

} // namespace OxvelTest
