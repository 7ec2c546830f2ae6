/*
 * Checks that a program path survives being written to an autostart entry, from three sides: read
 * back through DesktopEntry, compared with the raw Exec text, and started by a real launcher. The
 * tests build their item on autostart(), inside the temporary folder that init() renews, so no
 * entry carries over from one run to the next. Other steps take the entry through its states:
 * absent, shown, hidden and switched off.
 */
#include <QtTest>

#include "loginitem/desktopentry.h"
#include "loginitem/xdgautostartloginitem.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

// One folder name, as it has no slash, with a quote, a backslash and two forms of command
// substitution. A shell that expanded it would leave a file named pwned.
const QString kHostileFolder = QStringLiteral("we\"ird \\ $(touch pwned) `id` dir");

// A file that cannot be opened reads as an empty string, so a caller can poll for one not yet
// written.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The XDG autostart entry in a temporary configuration folder.
class TestLoginItem : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void execLine_data();
    void execLine();
    void launcherRunsTheLiteralPath();
    void deletedEntryAndForeignKeys();

private:
    // Nothing in these tests creates this folder; add() has to.
    QString autostart() const { return config->filePath(QStringLiteral("autostart")); }

    std::unique_ptr<QTemporaryDir> config;
};

void TestLoginItem::init()
{
    // Qt Test calls init() before every data row too, so each row starts without an entry, as the
    // first checks of roundTrip() require.
    config = std::make_unique<QTemporaryDir>();
    QVERIFY(config->isValid());
}

void TestLoginItem::roundTrip_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("plain") << "/usr/bin/oxvel-desktop";
    QTest::newRow("blank") << "/opt/Oxvel Desktop/oxvel-desktop";
    // Only %1 is a place marker for arg(); the percent sign after 100 has no digit behind it and
    // stays in the path.
    QTest::newRow("hostile") << QStringLiteral(
                                    "/home/u/%1/100% \"x\" \\ $HOME `id` ;|&<>*?#()~'/oxvel-desktop")
                                    .arg(kHostileFolder);
    QTest::newRow("line end and tab") << "/tmp/a\nb\tc/oxvel-desktop";
}

// Add, read back, hide, show and remove; the program path comes back as the one argument.
void TestLoginItem::roundTrip()
{
    QFETCH(QString, program);
    XdgAutostartLoginItem item(QStringLiteral("Oxvel Desktop"), program, autostart());
    QVERIFY(!item.exists());
    QVERIFY(!item.isHidden());
    // Without an entry there is nothing to hide: the call must fail and must not create a file.
    QVERIFY(!item.setHidden(true));
    QVERIFY(!item.exists());

    QVERIFY(item.add(false));
    QCOMPARE(item.filePath(), autostart() + QStringLiteral("/com.oxvelworks.oxveldesktop.desktop"));
    QVERIFY(item.exists());
    QVERIFY(!item.isHidden());

    DesktopEntry entry;
    QVERIFY(entry.load(item.filePath()));
    QCOMPARE(DesktopEntry::execArguments(entry.value(QStringLiteral("Exec")).value_or(QString())),
             QStringList{program});
    QCOMPARE(entry.value(QStringLiteral("Name")), std::optional<QString>(QStringLiteral("Oxvel Desktop")));
    QCOMPARE(entry.value(QStringLiteral("Type")), std::optional<QString>(QStringLiteral("Application")));

    // Opening minimized never uses Hidden, which would mean the entry is deleted.
    QVERIFY(item.setHidden(true));
    QVERIFY(item.isHidden());
    QVERIFY(item.exists());
    // The leading line end ties the match to a whole key, not the tail of a longer one.
    QVERIFY(!readFile(item.filePath()).contains(QStringLiteral("\nHidden=")));
    QVERIFY(item.setHidden(false));
    QVERIFY(!item.isHidden());

    // Adding again replaces the entry.
    QVERIFY(item.add(true));
    QVERIFY(item.isHidden());
    QCOMPARE(QDir(autostart()).entryList(QDir::Files),
             QStringList{QStringLiteral("com.oxvelworks.oxveldesktop.desktop")});

    QVERIFY(item.remove());
    QVERIFY(!item.exists());
    QVERIFY(!item.isHidden());
    // Removing an absent entry counts as success.
    QVERIFY(item.remove());
}

void TestLoginItem::execLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("line");
    // Quoted, with " ` $ \ escaped inside the quotes and % doubled; then the string escapes
    // of the file double every backslash.
    QTest::newRow("blank") << "/opt/Oxvel Desktop/app"
                           << R"(Exec="/opt/Oxvel Desktop/app")";
    // The quote in a"b first becomes \", then its backslash is doubled, which gives \\" in the
    // file.
    QTest::newRow("quote") << R"(/a"b/app)"
                           << R"(Exec="/a\\"b/app")";
    QTest::newRow("backslash") << R"(/a\b/app)"
                               << R"(Exec="/a\\\\b/app")";
    QTest::newRow("dollar") << "/$HOME/app"
                            << R"(Exec="/\\$HOME/app")";
    QTest::newRow("backtick") << "/`id`/app"
                              << R"(Exec="/\\`id\\`/app")";
    QTest::newRow("percent") << "/100%/app"
                             << R"(Exec="/100%%/app")";
}

// Compares with literal text, because a round trip would also pass if writer and reader made the
// same mistake.
void TestLoginItem::execLine()
{
    QFETCH(QString, program);
    QFETCH(QString, line);
    XdgAutostartLoginItem item(QStringLiteral("Oxvel Desktop"), program, autostart());
    QVERIFY(item.add(false));
    const QStringList lines = readFile(item.filePath()).split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(line), qPrintable(lines.join(QLatin1Char('|'))));
}

// GLib's launcher starts exactly the program at the hostile path, and nothing in the path runs.
void TestLoginItem::launcherRunsTheLiteralPath()
{
    const QString folder = config->filePath(kHostileFolder);
    QVERIFY(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/oxvel-desktop");
    const QString marker = config->filePath(QStringLiteral("marker"));
    {
        // The block closes the script before the launch: its text is flushed, and Linux refuses to
        // execute a file still open for writing.
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // $0 is the path the script was started by, and printf adds no line end, so the marker can
        // be compared exactly.
        script.write("#!/bin/sh\nprintf '%s' \"$0\" > \"$OXVEL_MARKER\"\n");
        QVERIFY(
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    XdgAutostartLoginItem item(QStringLiteral("Oxvel Desktop"), program, autostart());
    QVERIFY(item.add(true));

    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OXVEL_MARKER"), marker);
    launcher.setProcessEnvironment(environment);
    // A relative "touch pwned" would land here, or in the script's folder if the launcher changed
    // to it; both are checked below.
    launcher.setWorkingDirectory(config->path());
    launcher.start(QStringLiteral("gio"), {QStringLiteral("launch"), item.filePath()});
    QVERIFY(launcher.waitForFinished(10000));
    QCOMPARE(launcher.exitCode(), 0);
    // The launcher can exit before the script has written its path, so the marker is polled.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(marker), program, 10000);
    QVERIFY(!QFileInfo::exists(config->filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/pwned")));
}

// An entry that desktop tools switched off counts as gone; a hidden-flag change keeps what
// others wrote into the entry.
void TestLoginItem::deletedEntryAndForeignKeys()
{
    XdgAutostartLoginItem item(QStringLiteral("Oxvel Desktop"), QStringLiteral("/usr/bin/oxvel-desktop"),
                               autostart());
    QVERIFY(item.add(false));
    {
        QFile file(item.filePath());
        QVERIFY(file.open(QIODevice::Append));
        file.write("X-GNOME-Autostart-Delay=5\n\n[Desktop Action extra]\nName=Extra\n");
    }
    QVERIFY(item.setHidden(true));
    const QString text = readFile(item.filePath());
    QVERIFY(text.contains(QStringLiteral("X-GNOME-Autostart-Delay=5\n")));
    QVERIFY(text.contains(QStringLiteral("[Desktop Action extra]\nName=Extra\n")));
    // A key belongs to the group header above it, so the flag has to go in before the action
    // group, not at the end of the file.
    QVERIFY(text.indexOf(QStringLiteral("X-Oxvelworks-OpenMinimized=true")) <
            text.indexOf(QStringLiteral("[Desktop Action")));

    // Switched off by desktop tools: the entry's own deletion mark, or GNOME's key.
    const QPair<QString, QString> switchedOff[] = {
        {QStringLiteral("Hidden"), QStringLiteral("true")},
        {QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("false")}};
    for (const auto &[key, value] : switchedOff) {
        // The flag starts as true, so isHidden() being false below is due to the switch-off alone.
        QVERIFY(item.add(true));
        DesktopEntry entry;
        QVERIFY(entry.load(item.filePath()));
        entry.setValue(key, value);
        QVERIFY(entry.save(item.filePath()));
        QVERIFY2(!item.exists(), qPrintable(key));
        QVERIFY(!item.isHidden());
        QVERIFY(!item.setHidden(false));
        // Switching on again makes an entry the desktop starts.
        QVERIFY(item.add(false));
        // add() has to undo the switch-off as well, or exists() would stay false.
        QVERIFY(item.exists());
    }
}

QTEST_GUILESS_MAIN(TestLoginItem)
#include "tst_loginitem.moc"
