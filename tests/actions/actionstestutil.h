#pragma once

#include "fakebrowser.h"
#include "fakeservice.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace ActionsTest {

// Points the session at the fake service (production paths, or /ws/api and /ws/oauth) and
// stores a grant of tokens the service has issued, as a finished sign-in would.
OxvelTest::FakeTokens signIn(OxvelTest::FakeService &service, bool production = true);

// The Downloads folder of the test's HOME, created.
QString downloadsFolder();

// The SHA-256 digest of the content as lower-case hex, as the service publishes it.
QString sha256(const QByteArray &content);

// Stands in for the desktop: the fake browser records every URL the application asks to open,
// for web pages and files and for the remote tools' own schemes.
class Desktop : public OxvelTest::FakeBrowser
{
    Q_OBJECT
public:
    Desktop();
    ~Desktop() override;
};

} // namespace ActionsTest

#include "messagebox.h"

namespace ActionsTest {

// Answers the application's message boxes in the user's place while it lives: records each
// one and closes it with `answer`.
class MessageBoxes
{
public:
    MessageBoxes();
    ~MessageBoxes();
    // Answers the boxes again after a test has let the real ones show.
    void install();
    QList<MessageBox::Request> boxes;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

} // namespace ActionsTest
