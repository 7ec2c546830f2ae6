/*
 * Drives the sign-in view model through choosing an environment, adding custom hosts, switching QA
 * mode and signing in. A choice made on Login goes to the OXUserSession singleton and to the
 * settings, and the next Login starts from them, so the tests compare all three. Session and
 * settings outlive a test: init() resets both, and a test that needs other values seeds them
 * before it constructs Login. Browser launches end in a URL handler, and the outcome of a sign-in
 * is played by emitting the session's signals.
 */
#include <QDesktopServices>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include "environmentmodel.h"
#include "login.h"
#include "oxusersession.h"
#include "oxvelconfig.h"
#include "oxveloauthreplyhandler.h"

namespace {

// Opens the settings that Login itself uses, to seed them or read back what it wrote. QSettings
// objects for one location in the same process see each other's changes at once, so a short-lived
// object per call is enough.
QSettings store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Oxvelworks"), QString());
}

// Lists the URLs in row order, so one comparison covers count, order and content. The "Add custom"
// row has no URL and shows up as an empty string, which is why expected lists in QA mode end with
// QString().
QStringList rowUrls(const EnvironmentModel *model)
{
    QStringList urls;
    for (int row = 0; row < model->rowCount(); ++row)
        urls << model->atIndex(row).url;
    return urls;
}

// Evaluated before main(), so envSuffixes() has to work without an application object and return
// at least one entry. Tests put it straight after a label, as in "qa1" + firstSuffix, so the
// suffix must bring its own leading dot.
const QString firstSuffix = OxvelConfig::envSuffixes().first();

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT
public slots:
    // Stands in for the browser: sign-ins must not launch a real one.
    void openUrl(const QUrl &url) { openedUrls << url; }

private slots:
    void initTestCase()
    {
        // The slot is called by name, so openUrl must keep its name and its one QUrl parameter. It
        // is public because Qt Test runs private slots as tests.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    }

    // Runs before every test function and again before each of its data rows, so a row never sees
    // the settings, session or opened URLs of the row before.
    void init()
    {
        store().clear();
        OXUserSession::GetInstance()->setEnvironment(QString::fromLatin1(OxvelConfig::kDefaultEnvHost), true);
        openedUrls.clear();
    }

    void startsOnTheSessionsEnvironment()
    {
        OXUserSession::GetInstance()->setEnvironment(OxvelConfig::envHosts().at(3), true);
        Login login;
        QCOMPARE(login.getSelectedEnvIndex(), 3);
        QCOMPARE(login.getEnvModel()->rowCount(), 5);
        QVERIFY(!login.getIsQAMode());
        QVERIFY(login.getWindowWidth() > 0);
        QVERIFY(login.getWindowHeight() > 0);
    }

    // Times of the clicks in milliseconds; the click (1-based) that switches QA mode, 0 for none.
    void qaClicks_data()
    {
        QTest::addColumn<QList<qint64>>("clicks");
        QTest::addColumn<int>("switchesAt");
        const qint64 t = 1'700'000'000'000;
        // Four gaps of at most 600 ms are needed, hence the fifth quick click switches. The limit
        // is inclusive: 600 counts, 601 does not.
        QTest::newRow("five quick") << QList<qint64>{t, t + 100, t + 200, t + 300, t + 400} << 5;
        QTest::newRow("600 ms apart counts") << QList<qint64>{t, t + 600, t + 1200, t + 1800, t + 2400} << 5;
        QTest::newRow("601 ms apart never counts")
            << QList<qint64>{t, t + 601, t + 1202, t + 1803, t + 2404, t + 3005} << 0;
        // The 1000 ms gap before the third click adds nothing but keeps the one gap counted so
        // far; three more gaps of 100 ms make four at the sixth click. A gap runs from the
        // previous click, counted or not: measured from t + 100, the click at t + 1200 would come
        // 1100 ms later and not count.
        QTest::newRow("a pause neither counts nor resets")
            << QList<qint64>{t, t + 100, t + 1100, t + 1200, t + 1300, t + 1400} << 6;
        // The third click is at 2^32 * 400 = 1717986918400. The lower 32 bits of the five times
        // are 4294967096, 4294967196, 0, 100 and 200, so times cut to 32 bits would seem to jump
        // back after the second click.
        const qint64 wrap = qint64(1) << 32;
        QTest::newRow("across the 32-bit wrap")
            << QList<qint64>{wrap * 400 - 200, wrap * 400 - 100, wrap * 400, wrap * 400 + 100,
                             wrap * 400 + 200}
            << 5;
    }
    void qaClicks()
    {
        QFETCH(QList<qint64>, clicks);
        QFETCH(int, switchesAt);
        Login login;
        qint64 now = 0;
        login.setClock([&now] { return now; });
        QSignalSpy switched(&login, &Login::isQAModeChanged);
        for (int i = 0; i < clicks.size(); ++i) {
            now = clicks.at(i);
            login.qaModeClicked();
            // Checked after each click, to catch a switch that comes early or twice: with
            // switchesAt 5, clicks 1 to 4 expect no signal and the fifth expects one. With 0 the
            // condition is false throughout.
            QCOMPARE(switched.count(), switchesAt && i + 1 >= switchesAt ? 1 : 0);
        }
        QCOMPARE(login.getIsQAMode(), switchesAt != 0);
    }

    void qaModeOnAndOff()
    {
        store().setValue(QStringLiteral("Session/customEnv"),
                         QStringList{QStringLiteral("qa1") + firstSuffix});
        Login login;
        qint64 now = 1'700'000'000'000;
        login.setClock([&now] { return now; });
        auto fiveClicks = [&] {
            for (int i = 0; i < 5; ++i) {
                now += 100;
                login.qaModeClicked();
            }
        };
        fiveClicks();
        QVERIFY(login.getIsQAMode());
        QVERIFY(store().value(QStringLiteral("UI/isQAMode")).toBool());
        EnvironmentModel *model = login.getEnvModel();
        QCOMPARE(model->rowCount(), 7);
        QCOMPARE(model->atIndex(5).url, QStringLiteral("qa1") + firstSuffix);
        QCOMPARE(model->atIndex(6).displayName, QStringLiteral("Add custom"));
        QVERIFY(model->atIndex(6).url.isEmpty());
        QCOMPARE(login.getSelectedEnvIndex(), 0);

        fiveClicks();
        QVERIFY(!login.getIsQAMode());
        QCOMPARE(login.getEnvModel()->rowCount(), 5);
        QVERIFY(!store().value(QStringLiteral("UI/isQAMode")).toBool());
    }

    // Switching QA mode off while a custom environment is selected selects a built-in one, which
    // the box then shows and the next start restores.
    void qaModeOffWithACustomSelection()
    {
        const QString qa1 = QStringLiteral("qa1") + firstSuffix;
        store().setValue(QStringLiteral("UI/isQAMode"), true);
        store().setValue(QStringLiteral("Session/customEnv"), QStringList{qa1});
        Login login;
        login.environmentSelected(5);
        QCOMPARE(OXUserSession::GetInstance()->getEnvironment(), qa1);
        QSignalSpy selected(&login, &Login::selectedEnvIndexChanged);

        login.setIsQAMode(false);
        // Row 5, which was selected, no longer exists. Box, session and settings must move to row
        // 0 together; otherwise signing in would use a host the box does not show.
        QCOMPARE(login.getEnvModel()->rowCount(), 5);
        QVERIFY(selected.count() >= 1);
        checkBoxNamesTheSession(login);
        QCOMPARE(login.getSelectedEnvIndex(), 0);
        QCOMPARE(OXUserSession::GetInstance()->getEnvironment(), OxvelConfig::envHosts().first());
        QVERIFY(OXUserSession::GetInstance()->isProduction());
        QCOMPARE(store().value(QStringLiteral("Session/selectedEnv")).toString(),
                 OxvelConfig::envHosts().first());
        QCOMPARE(store().value(QStringLiteral("Session/selectedEnvIsProd")).toBool(), true);

        // Back in QA mode the custom host is offered again; the built-in one stays selected.
        login.setIsQAMode(true);
        QCOMPARE(login.getSelectedEnvIndex(), 0);
        QCOMPARE(login.getEnvModel()->atIndex(5).url, qa1);
    }

    // An environment restored from the settings that matches no row: the box shows what the
    // session uses (the local demo service among them), or the session falls back to the row
    // the box shows.
    void restoredEnvironmentOfNoRow_data()
    {
        QTest::addColumn<bool>("qaMode");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<bool>("isProd");
        QTest::addColumn<QString>("shown"); // the session's environment afterwards
        QTest::addColumn<int>("rows");
        const QString demo = QStringLiteral("http://127.0.0.1:40123");
        const QString qa1 = QStringLiteral("qa1") + firstSuffix;
        const QString first = OxvelConfig::envHosts().first();
        // Five built-in rows, plus one for an environment that matches none, plus "Add custom" in
        // QA mode: the demo service gives 6 or 7. A built-in host in upper case still matches its
        // row, so the count stays 5 and the session keeps its spelling. An empty environment gets
        // no row; the session moves to the first host instead.
        QTest::newRow("demo service") << false << demo << true << demo << 6;
        QTest::newRow("demo service, QA mode") << true << demo << true << demo << 7;
        QTest::newRow("custom host outside QA mode") << false << qa1 << false << qa1 << 6;
        QTest::newRow("built-in host in other case")
            << false << first.toUpper() << true << first.toUpper() << 5;
        QTest::newRow("empty") << false << QString() << false << first << 5;
    }
    void restoredEnvironmentOfNoRow()
    {
        QFETCH(bool, qaMode);
        QFETCH(QString, environment);
        QFETCH(bool, isProd);
        QFETCH(QString, shown);
        QFETCH(int, rows);
        store().setValue(QStringLiteral("UI/isQAMode"), qaMode);
        OXUserSession *session = OXUserSession::GetInstance();
        // The session ignores a change of letter case alone.
        session->setEnvironment(QStringLiteral("elsewhere.test"), false);
        // init() left the session on the first built-in host, so without the detour the upper-case
        // row would change nothing and test the usual spelling.
        session->setEnvironment(environment, isProd);
        Login login;
        QCOMPARE(login.getEnvModel()->rowCount(), rows);
        QCOMPARE(session->getEnvironment(), shown);
        checkBoxNamesTheSession(login);
        if (qaMode)
            QCOMPARE(login.getEnvModel()->atIndex(rows - 1).displayName, QStringLiteral("Add custom"));

        // Signing in uses it.
        login.signIn();
        QCOMPARE(openedUrls.size(), 1);
        // getEnvironment() may be a bare host, which QUrl would parse as a path with an empty
        // host, so the expected host comes from environmentPath(). QUrl lower-cases hosts, so the
        // upper-case row compares equal as well.
        QCOMPARE(openedUrls.first().host(), QUrl(session->environmentPath()).host());

        // Another row is chosen and then the restored one again.
        const int own = login.getSelectedEnvIndex();
        login.environmentSelected(own == 1 ? 2 : 1);
        login.environmentSelected(own);
        QCOMPARE(session->getEnvironment().toLower(), shown.toLower());
        QCOMPARE(session->isProduction(), login.getEnvModel()->atIndex(own).isProd);
    }

    void customEnvironment_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("host"); // empty: rejected as not a domain of the service
        const QString qa1 = QStringLiteral("qa1") + firstSuffix;
        QTest::newRow("bare host") << qa1 << qa1;
        QTest::newRow("https scheme dropped") << QStringLiteral("https://") + qa1 << qa1;
        QTest::newRow("http scheme dropped") << QStringLiteral("http://") + qa1 << qa1;
        QTest::newRow("nested labels")
            << QStringLiteral("a-1.b2") + firstSuffix << QStringLiteral("a-1.b2") + firstSuffix;
        for (const QString &suffix : OxvelConfig::envSuffixes())
            QTest::newRow(qPrintable(QStringLiteral("suffix ") + suffix))
                << QStringLiteral("qa9") + suffix << QStringLiteral("qa9") + suffix;
        // Many of the following entries end in a valid suffix, so a look at the ending alone would
        // let them pass. In "evil.test/" + firstSuffix the slash ends the host, and a browser
        // would go to evil.test.
        QTest::newRow("path hides another host") << QStringLiteral("evil.test/") + firstSuffix << "";
        QTest::newRow("https path hides another host")
            << QStringLiteral("https://evil.test/") + firstSuffix << "";
        QTest::newRow("query") << QStringLiteral("evil.test?") + firstSuffix << "";
        QTest::newRow("fragment") << QStringLiteral("evil.test#") + firstSuffix << "";
        QTest::newRow("user info") << QStringLiteral("evil.test@qa1") + firstSuffix << "";
        QTest::newRow("port before the suffix") << QStringLiteral("evil.test:443/") + firstSuffix << "";
        QTest::newRow("port after the host") << qa1 + QStringLiteral(":8443") << "";
        QTest::newRow("backslash") << QStringLiteral("evil.test\\") + firstSuffix << "";
        QTest::newRow("blank inside") << QStringLiteral("qa 1") + firstSuffix << "";
        QTest::newRow("trailing slash") << qa1 + QStringLiteral("/") << "";
        QTest::newRow("suffix alone") << firstSuffix << "";
        // The suffix has to match in letter case, whereas the label before it may be upper-case,
        // as in the last row below, and is then kept as typed.
        QTest::newRow("suffix in other case") << QStringLiteral("qa1") + firstSuffix.toUpper() << "";
        QTest::newRow("no suffix") << QStringLiteral("qa1.example.com") << "";
        QTest::newRow("scheme in other case") << QStringLiteral("HTTPS://") + qa1 << "";
        QTest::newRow("empty label") << QStringLiteral("qa1.") + firstSuffix << "";
        QTest::newRow("fragment after the host") << qa1 + QStringLiteral("#") << "";
        QTest::newRow("query after the host") << qa1 + QStringLiteral("?") << "";
        QTest::newRow("user info after the scheme") << QStringLiteral("https://user@qa1") + firstSuffix << "";
        QTest::newRow("trailing dot") << qa1 + QStringLiteral(".") << "";
        QTest::newRow("leading blank") << QStringLiteral(" ") + qa1 << "";
        QTest::newRow("trailing blank") << qa1 + QStringLiteral(" ") << "";
        // In a regular expression "$" also matches before a final newline, so a pattern anchored
        // that way would accept this text.
        QTest::newRow("trailing newline") << qa1 + QStringLiteral("\n") << "";
        QTest::newRow("newline inside") << QStringLiteral("evil.test\n") + firstSuffix << "";
        QTest::newRow("non-ASCII label") << QStringLiteral("b\u00fccher") + firstSuffix << "";
        // U+FF0F looks like "/" and turns into one under compatibility normalisation, so it must
        // not pass as part of a label.
        QTest::newRow("full-width solidus") << QStringLiteral("evil.test\uff0f") + firstSuffix << "";
        QTest::newRow("punycode label")
            << QStringLiteral("xn--bcher-kva") + firstSuffix << QStringLiteral("xn--bcher-kva") + firstSuffix;
        QTest::newRow("upper-case host")
            << QStringLiteral("QA2") + firstSuffix << QStringLiteral("QA2") + firstSuffix;
    }
    void customEnvironment()
    {
        QFETCH(QString, typed);
        QFETCH(QString, host);
        store().setValue(QStringLiteral("UI/isQAMode"), true);
        Login login;
        const QStringList before = rowUrls(login.getEnvModel());
        login.customEnvironmentAdded(typed);
        OXUserSession *session = OXUserSession::GetInstance();
        // A refusal sets the message and nothing else. The two keys must be absent altogether,
        // which can be checked because init() cleared the settings.
        if (host.isEmpty()) {
            QCOMPARE(login.getCustomEnvError(), QStringLiteral("Please enter correct domain path"));
            QCOMPARE(rowUrls(login.getEnvModel()), before);
            QCOMPARE(session->getEnvironment(), QString::fromLatin1(OxvelConfig::kDefaultEnvHost));
            QVERIFY(!store().contains(QStringLiteral("Session/customEnv")));
            QVERIFY(!store().contains(QStringLiteral("Session/selectedEnv")));
            return;
        }
        QVERIFY(login.getCustomEnvError().isEmpty());
        QCOMPARE(login.getEnvModel()->atIndex(5).url, host);
        QCOMPARE(login.getSelectedEnvIndex(), 5);
        QCOMPARE(session->getEnvironment(), host);
        QVERIFY(!session->isProduction());
        QCOMPARE(store().value(QStringLiteral("Session/customEnv")).toStringList(), QStringList{host});
        QCOMPARE(store().value(QStringLiteral("Session/selectedEnv")).toString(), host);
        QCOMPARE(store().value(QStringLiteral("Session/selectedEnvIsProd")).toBool(), false);
    }

    void storedEntriesAreCheckedToo()
    {
        const QString qa1 = QStringLiteral("qa1") + firstSuffix;
        store().setValue(QStringLiteral("UI/isQAMode"), true);
        // The first and last entries would be refused if typed, so they must not get in through
        // the settings either. Of the three, qa1 alone gets a row, at 5, followed by the empty URL
        // of "Add custom".
        store().setValue(QStringLiteral("Session/customEnv"),
                         QStringList{QStringLiteral("evil.test/") + firstSuffix, qa1,
                                     QStringLiteral("evil.test@qa2") + firstSuffix});
        Login login;
        QCOMPARE(rowUrls(login.getEnvModel()), OxvelConfig::envHosts() + QStringList({qa1, QString()}));
        QCOMPARE(login.getCustomEnvironments(), QVariantList({qa1}));
    }

    void duplicatesAreRejected()
    {
        store().setValue(QStringLiteral("UI/isQAMode"), true);
        Login login;
        login.customEnvironmentAdded(QStringLiteral("https://qa1") + firstSuffix);
        QVERIFY(login.getCustomEnvError().isEmpty());
        const QStringList before = rowUrls(login.getEnvModel());
        const QString builtIn = OxvelConfig::envHosts().first();
        const int firstDot = builtIn.indexOf(QLatin1Char('.'));
        // Changes the first label alone, as from "app.host" to "APP.host", because an upper-case
        // suffix could be refused as a wrong domain instead of as a duplicate.
        const QString builtInOtherCase = builtIn.left(firstDot).toUpper() + builtIn.mid(firstDot);
        for (const QString &again : {QStringLiteral("QA1") + firstSuffix, builtInOtherCase}) {
            // In the second round the message is the same text as before, and it still has to be
            // signalled.
            QSignalSpy error(&login, &Login::customEnvErrorChanged);
            login.customEnvironmentAdded(again);
            QCOMPARE(login.getCustomEnvError(), QStringLiteral("Environment with this path already exists"));
            QVERIFY(error.count() >= 1);
            QCOMPARE(rowUrls(login.getEnvModel()), before);
        }
    }

    void sixthDropsTheOldest()
    {
        store().setValue(QStringLiteral("UI/isQAMode"), true);
        Login login;
        QStringList hosts;
        // Five custom hosts are kept. The fifth lands on row 9; the sixth pushes out qa1, moves
        // the others up by one and lands on row 9 again, so the index stays while the host behind
        // it changes from qa5 to qa6.
        for (int i = 1; i <= 6; ++i) {
            hosts << QStringLiteral("qa%1").arg(i) + firstSuffix;
            login.customEnvironmentAdded(hosts.last());
        }
        const QStringList kept = hosts.mid(1);
        QCOMPARE(store().value(QStringLiteral("Session/customEnv")).toStringList(), kept);
        QCOMPARE(rowUrls(login.getEnvModel()), OxvelConfig::envHosts() + kept + QStringList{QString()});
        QCOMPARE(login.getSelectedEnvIndex(), 9);
        QCOMPARE(OXUserSession::GetInstance()->getEnvironment(), hosts.last());

        // A new view model reads the five back.
        Login again;
        QCOMPARE(rowUrls(again.getEnvModel()), OxvelConfig::envHosts() + kept + QStringList{QString()});
        QCOMPARE(again.getSelectedEnvIndex(), 9);
    }

    void selection()
    {
        Login login;
        QSignalSpy selected(&login, &Login::selectedEnvIndexChanged);
        login.environmentSelected(2);
        QCOMPARE(login.getSelectedEnvIndex(), 2);
        // Choosing through environmentSelected() raises no signal, unlike the move to another row
        // that setIsQAMode(false) causes.
        QCOMPARE(selected.count(), 0);
        QCOMPARE(OXUserSession::GetInstance()->getEnvironment(), OxvelConfig::envHosts().at(2));
        QVERIFY(OXUserSession::GetInstance()->isProduction());
        QCOMPARE(store().value(QStringLiteral("Session/selectedEnv")).toString(),
                 OxvelConfig::envHosts().at(2));
        QCOMPARE(store().value(QStringLiteral("Session/selectedEnvIsProd")).toBool(), true);
    }

    void selectionOutOfRangeChangesNothing_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("no current row") << -1;
        // Outside QA mode the rows are 0 to 4, so 5 is the first index past the end.
        QTest::newRow("past the end") << 5;
        QTest::newRow("far past the end") << 1000;
    }
    void selectionOutOfRangeChangesNothing()
    {
        QFETCH(int, index);
        Login login;
        // Row 1 rather than 0, so that a fall back to the default would be noticed.
        login.environmentSelected(1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("out of range")));
        login.environmentSelected(index);
        QCOMPARE(login.getSelectedEnvIndex(), 1);
        QCOMPARE(OXUserSession::GetInstance()->getEnvironment(), OxvelConfig::envHosts().at(1));
        QCOMPARE(store().value(QStringLiteral("Session/selectedEnv")).toString(),
                 OxvelConfig::envHosts().at(1));
        QCOMPARE(store().value(QStringLiteral("Session/selectedEnvIsProd")).toBool(), true);
    }

    void addCustomRowOpensTheDialogOnly()
    {
        store().setValue(QStringLiteral("UI/isQAMode"), true);
        Login login;
        QSignalSpy dialog(&login, &Login::addCustomEnvSelected);
        // Without custom hosts the last row is 5, "Add custom". Choosing it is a command, not a
        // selection: the dialog signal comes once, while row, session and settings stay as they
        // were.
        login.environmentSelected(login.getEnvModel()->rowCount() - 1);
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(login.getSelectedEnvIndex(), 0);
        QCOMPARE(OXUserSession::GetInstance()->getEnvironment(),
                 QString::fromLatin1(OxvelConfig::kDefaultEnvHost));
        QVERIFY(!store().contains(QStringLiteral("Session/selectedEnv")));
    }

    void signInLoadingAndErrors()
    {
        Login login;
        login.setErrorMessage(QStringLiteral("old"));
        QSignalSpy loading(&login, &Login::isLoadingChanged);
        login.signIn();
        QVERIFY(login.getIsLoading());
        QVERIFY(login.getErrorMessage().isEmpty());
        QCOMPARE(openedUrls.size(), 1);
        QCOMPARE(openedUrls.first().host(), QString::fromLatin1(OxvelConfig::kDefaultEnvHost));

        // Signals are public member functions, so the test can emit the session's own, and no
        // server or browser has to answer.
        emit OXUserSession::GetInstance()->onAuthError(QStringLiteral("Error occurred during authorization"));
        QVERIFY(!login.getIsLoading());
        QCOMPARE(login.getErrorMessage(), QStringLiteral("Error occurred during authorization"));
        QCOMPARE(loading.count(), 2);

        QSignalSpy completed(&login, &Login::signInCompleted);
        login.signIn();
        emit OXUserSession::GetInstance()->tokenReceived(true);
        QCOMPARE(completed.count(), 1);
        QVERIFY(!login.getIsLoading());
    }

    // Another environment while the browser is out ends that sign-in and its loading state.
    void environmentChangeEndsTheSignIn()
    {
        Login login;
        login.signIn();
        QVERIFY(login.getIsLoading());
        QVERIFY(OXUserSession::GetInstance()->redirectListener());
        // The opened page belongs to the first host, so the change takes down the listener and the
        // running sign-in. It counts as a cancel, not a failure, hence no error message.
        login.environmentSelected(2);
        QVERIFY(!login.getIsLoading());
        QVERIFY(login.getErrorMessage().isEmpty());
        QVERIFY(!OXUserSession::GetInstance()->redirectListener());
        QVERIFY(!OXUserSession::GetInstance()->isSignInRunning());

        // Choosing the same row again is no change: the next sign-in runs on.
        login.signIn();
        login.environmentSelected(2);
        QVERIFY(login.getIsLoading());
        QVERIFY(OXUserSession::GetInstance()->redirectListener());
        QCOMPARE(openedUrls.last().host(), OxvelConfig::envHosts().at(2));
    }

private:
    // The selected row is the session's environment, with its production flag.
    static void checkBoxNamesTheSession(const Login &login)
    {
        // Case is ignored, because the session may keep a restored spelling such as an upper-case
        // built-in host. A failing macro returns from this helper alone: the test is marked as
        // failed, but the caller runs on.
        const EnvRowItem row = login.getEnvModel()->atIndex(login.getSelectedEnvIndex());
        OXUserSession *session = OXUserSession::GetInstance();
        QCOMPARE(row.url.toLower(), session->getEnvironment().toLower());
        QCOMPARE(row.isProd, session->isProduction());
        QVERIFY(!row.displayName.isEmpty());
    }

    QList<QUrl> openedUrls;
};

// QDesktopServices belongs to Qt GUI, so this test needs more than a QCoreApplication.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
