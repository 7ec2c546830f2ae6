#pragma once

#include <QJsonObject>
#include <QString>

namespace OxvelTest {
class FakeService;
struct FakeTokens;
} // namespace OxvelTest

namespace DashboardTest {

// Installs the application's compiled catalogue, which names node classes and search attributes.
bool installCatalogue();
// The JSON object of a fixture under tests/data/dashboard.
QJsonObject fixture(const QString &name);
// Compact JSON text of an object.
QString jsonText(const QJsonObject &object);

// Points the session at the fake service (a production environment: REST at its root).
void useService(const OxvelTest::FakeService &service);
// Stores a fresh token pair of the service in the session and announces the grant as the
// sign-in flow does; returns the pair.
OxvelTest::FakeTokens grantTokens(OxvelTest::FakeService &service, bool isRefresh = false);

} // namespace DashboardTest
