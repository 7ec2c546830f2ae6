#pragma once

#include <QJsonObject>
#include <QString>

namespace DashboardTest {

// Installs the application's compiled catalogue, which names node classes and search attributes.
bool installCatalogue();
// The JSON object of a fixture under tests/data/dashboard.
QJsonObject fixture(const QString &name);
// Compact JSON text of an object.
QString jsonText(const QJsonObject &object);

} // namespace DashboardTest
