#pragma once

#include <QByteArray>
#include <QtTest>

// Reply bodies no record may crash or leak on; each reads like an empty object. Adds the
// column "body" and one row per kind of bad body.
inline void addBadBodyRows()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("<html><body>502 Bad Gateway</body></html>");
    QTest::newRow("truncated") << QByteArray(R"({"id": 4, "displayName": "x)");
    QTest::newRow("array") << QByteArray(R"([{"id": 1, "url": "u"}])");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("string") << QByteArray(R"("text")");
    QTest::newRow("number") << QByteArray("42");
    QTest::newRow("huge number") << QByteArray(R"({"id": 1e400, "url": "u"})");
    QTest::newRow("NUL first") << QByteArray("\0{\"url\": \"u\"}", 14);
    QTest::newRow("NUL inside a key") << QByteArray("{\"u\0rl\": \"u\"}", 14);
    const QByteArray deep(100000, '[');
    QTest::newRow("deep nesting") << deep + QByteArray(100000, ']');
    QTest::newRow("deep objects") << QByteArray(R"({"a":)").repeated(50000);
    QTest::newRow("invalid UTF-8") << QByteArray("{\"url\": \"\xff\xfe\"");
}
