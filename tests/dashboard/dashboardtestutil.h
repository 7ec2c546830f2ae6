#pragma once

#include "messagebox.h"

#include <QJsonObject>
#include <QList>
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

// Installs the catalogue, starts the service and points the session at it.
bool startService(OxvelTest::FakeService &service);
// Answers every message box with OK and records it in `boxes`.
void answerMessageBoxes(QList<MessageBox::Request> &boxes);
// Points the session at the fake service: a production environment (REST at its root) or
// another one (REST under /ws/api, OAuth under /ws/oauth).
void useService(const OxvelTest::FakeService &service, bool production = true);
// Stores a fresh token pair of the service in the session and announces the grant as the
// sign-in flow does; returns the pair.
OxvelTest::FakeTokens grantTokens(OxvelTest::FakeService &service, bool isRefresh = false);

} // namespace DashboardTest
