#include <QtTest>

#include "loginitem/xdgautostartloginitem.h"
#include "messagebox.h"
#include "oxusersettings.h"
#include "testsupport/testenv.h"

#include <QTemporaryDir>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using OxvelTest::readFile;
using OxvelTest::writeFile;

// A folder nobody may write while the object lives. Root passes over file modes, so for root
// the process also lays down its right to do so (from its effective set only, so it can take
// it up again).
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path)
        : path(QFile::encodeName(path))
    {
        struct stat status
        {
        };
        ok = ::stat(this->path.constData(), &status) == 0;
        previousMode = status.st_mode & 07777;
        ok = ok && ::chmod(this->path.constData(), 0555) == 0;
        if (ok && ::geteuid() == 0)
            ok = setOverride(false);
    }
    ~ReadOnlyFolder()
    {
        if (::geteuid() == 0)
            setOverride(true);
        ::chmod(path.constData(), previousMode);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool isValid() const { return ok; }

private:
    static bool setOverride(bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        const quint32 bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        data[0].effective =
            on ? (data[0].effective | (bits & data[0].permitted)) : (data[0].effective & ~bits);
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    QByteArray path;
    mode_t previousMode = 0755;
    bool ok = false;
};

} // namespace

// The native store (an INI file in the test's own configuration folder) and the login item.
class TestUserSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void storePath();
    void storedProperties_data();
    void storedProperties();
    void formerKeysRemoved();
    void handEditedValues_data();
    void handEditedValues();
    void corruptFile();
    void abandonedLock();
    void readOnlyFolder();
    void loginItemProperties();
    void startsMinimized_data();
    void startsMinimized();

private:
    std::unique_ptr<OXUserSettings> makeSettings();
    QString storeFile() const
    {
        return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Oxvelworks.conf");
    }
    XdgAutostartLoginItem loginItem() const
    {
        return XdgAutostartLoginItem(QStringLiteral("Oxvel Desktop"),
                                     QStringLiteral("/opt/Oxvel Desktop/app"), autostart->path());
    }

    std::unique_ptr<QTemporaryDir> autostart;
};

std::unique_ptr<OXUserSettings> TestUserSettings::makeSettings()
{
    return std::make_unique<OXUserSettings>(std::make_unique<XdgAutostartLoginItem>(loginItem()));
}

void TestUserSettings::initTestCase()
{
    // The store's folder is fixed at the first use; it must be the run's throwaway one.
    QVERIFY2(!qgetenv("XDG_CONFIG_HOME").isEmpty(), "run through tests/support/run-isolated");
}

void TestUserSettings::init()
{
    QFile::remove(storeFile());
    autostart = std::make_unique<QTemporaryDir>();
    QVERIFY(autostart->isValid());
}

void TestUserSettings::cleanup()
{
    QFile::remove(storeFile());
}

void TestUserSettings::storePath()
{
    QCOMPARE(makeSettings()->fileName(), storeFile());
}

void TestUserSettings::storedProperties_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("storedLine");
    QTest::newRow("check updates on")
        << QByteArray("isCheckUpdateAtStart") << QVariant(true) << QByteArray("check_updates_at_start=true");
    QTest::newRow("check updates off") << QByteArray("isCheckUpdateAtStart") << QVariant(false)
                                       << QByteArray("check_updates_at_start=false");
    QTest::newRow("remote app") << QByteArray("defaultRemoteApp") << QVariant(QStringLiteral("teamviewer"))
                                << QByteArray("default_remote_app=teamviewer");
    QTest::newRow("remote app empty")
        << QByteArray("defaultRemoteApp") << QVariant(QString()) << QByteArray("default_remote_app=");
}

// Each write stores the key, emits the change signal (also for an unchanged value) and comes
// back from the text of the file in a new instance with its type.
void TestUserSettings::storedProperties()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, storedLine);
    {
        const std::unique_ptr<OXUserSettings> settings = makeSettings();
        const QMetaProperty meta =
            settings->metaObject()->property(settings->metaObject()->indexOfProperty(property));
        QVERIFY(meta.hasNotifySignal());
        QSignalSpy changed(settings.get(), meta.notifySignal());
        QVERIFY(meta.write(settings.get(), value));
        QVERIFY(meta.write(settings.get(), value));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(meta.read(settings.get()), value);
    }
    const QByteArray text = readFile(storeFile());
    QVERIFY2(text.startsWith("[UI]\n") && text.contains(storedLine + '\n'), text.constData());

    const std::unique_ptr<OXUserSettings> reread = makeSettings();
    const QVariant back = reread->property(property);
    QCOMPARE(back.type(), value.type());
    QCOMPARE(back, value);
}

// The keys of an older installation are gone after the first start and make no login item.
void TestUserSettings::formerKeysRemoved()
{
    writeFile(storeFile(),
              "[UI]\nopen_at_start=true\nopen_minimized_at_start=true\ncheck_updates_at_start=true\n"
              "\n[Session]\nselectedEnv=eu.oxvel.example\n");
    {
        const std::unique_ptr<OXUserSettings> settings = makeSettings();
        QVERIFY(!settings->isOpenAtStart());
        QVERIFY(!settings->isOpenMinimizedAtStart());
        QVERIFY(settings->isCheckUpdateAtStart());
        QVERIFY(
            !settings->getValueFromGroup(QStringLiteral("UI"), QStringLiteral("open_at_start"), QVariant())
                 .isValid());
    }
    const QByteArray text = readFile(storeFile());
    QVERIFY(!text.contains("open_at_start"));
    QVERIFY(!text.contains("open_minimized_at_start"));
    QVERIFY(text.contains("check_updates_at_start=true"));
    QVERIFY(text.contains("selectedEnv=eu.oxvel.example"));
    QVERIFY(!loginItem().exists());
}

void TestUserSettings::handEditedValues_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("checkUpdates");
    QTest::addColumn<QString>("remoteApp");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("isProd");
    QTest::addColumn<QStringList>("customEnv");

    const QByteArray session = "\n[Session]\n";
    QTest::newRow("as written") << QByteArray("[UI]\ncheck_updates_at_start=true\ndefault_remote_app=rdp\n"
                                              "windowWidth=800") +
                                       session +
                                       "selectedEnvIsProd=false\ncustomEnv=a.oxvelqa.example, "
                                       "b.oxvelqa.example\n"
                                << true << "rdp" << 800 << false
                                << QStringList{"a.oxvelqa.example", "b.oxvelqa.example"};
    QTest::newRow("one custom env") << QByteArray("[Session]\ncustomEnv=a.oxvelqa.example\n") << false << ""
                                    << 640 << true << QStringList{"a.oxvelqa.example"};
    QTest::newRow("empty list") << QByteArray("[Session]\ncustomEnv=@Invalid()\n") << false << "" << 640
                                << true << QStringList();
    QTest::newRow("by hand, other spellings")
        << QByteArray("[UI]\ncheck_updates_at_start=1\nwindowWidth= 900 ") + session +
               "selectedEnvIsProd=FALSE\n"
        << true << "" << 900 << false << QStringList();
    QTest::newRow("wrong kinds") << QByteArray("[UI]\ncheck_updates_at_start=maybe\ndefault_remote_app=rdp, "
                                               "splashtop\nwindowWidth=wide") +
                                        session + "selectedEnvIsProd=\n"
                                 << false << "" << 640 << true << QStringList();
}

// The INI store gives every value back as text; the typed reads convert it, and a value that
// does not convert gives the default.
void TestUserSettings::handEditedValues()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, checkUpdates);
    QFETCH(QString, remoteApp);
    QFETCH(int, width);
    QFETCH(bool, isProd);
    QFETCH(QStringList, customEnv);
    writeFile(storeFile(), content);

    const std::unique_ptr<OXUserSettings> settings = makeSettings();
    QCOMPARE(settings->isCheckUpdateAtStart(), checkUpdates);
    QCOMPARE(settings->defaultRemoteApp(), remoteApp);
    QCOMPARE(settings->intFromGroup(QStringLiteral("UI"), QStringLiteral("windowWidth"), 640), width);
    QCOMPARE(settings->boolFromGroup(QStringLiteral("Session"), QStringLiteral("selectedEnvIsProd"), true),
             isProd);
    QCOMPARE(settings->stringListFromGroup(QStringLiteral("Session"), QStringLiteral("customEnv")),
             customEnv);
}

// A file that is no INI text at all gives the defaults, and the store still takes new values.
void TestUserSettings::corruptFile()
{
    QByteArray garbage("\x00\xff\xfe[UI\ncheck_updates_at_start\x01=\"true\n\\\\\\\n[[[]]]=\n", 40);
    for (int i = 0; i < 200; ++i)
        garbage.append(char((i * 37) % 256));
    writeFile(storeFile(), garbage);
    {
        const std::unique_ptr<OXUserSettings> settings = makeSettings();
        QVERIFY(!settings->isCheckUpdateAtStart());
        QCOMPARE(settings->defaultRemoteApp(), QString());
        QCOMPARE(settings->intFromGroup(QStringLiteral("UI"), QStringLiteral("windowWidth"), 640), 640);
        settings->setDefaultRemoteApp(QStringLiteral("splashtop"));
    }
    QCOMPARE(makeSettings()->defaultRemoteApp(), QStringLiteral("splashtop"));
}

// An empty lock file left by a start that was killed while writing would hold every write of
// the next start for 30 s; a lock that names its owner is left alone.
void TestUserSettings::abandonedLock()
{
    const QString lock = storeFile() + QStringLiteral(".lock");
    writeFile(lock, QByteArray());
    {
        const std::unique_ptr<OXUserSettings> settings = makeSettings();
        QVERIFY(!QFileInfo::exists(lock));
        settings->setDefaultRemoteApp(QStringLiteral("rdp"));
        QVERIFY(settings->isSaved());
    }
    QCOMPARE(makeSettings()->defaultRemoteApp(), QStringLiteral("rdp"));

    const QByteArray owned = QByteArray::number(QCoreApplication::applicationPid()) + "\nowner\nhost\n";
    writeFile(lock, owned);
    makeSettings();
    QCOMPARE(readFile(lock), owned);
    QFile::remove(lock);
}

// A store that cannot be written says so once, in the log and in a box naming the file, instead
// of showing the choice as saved.
void TestUserSettings::readOnlyFolder()
{
    QList<MessageBox::Request> boxes;
    MessageBox::setHandler([&boxes](const MessageBox::Request &box) {
        boxes << box;
        return QMessageBox::Ok;
    });
    const auto restoreBoxes = qScopeGuard([] { MessageBox::setHandler({}); });
    const std::unique_ptr<OXUserSettings> settings = makeSettings();
    settings->setDefaultRemoteApp(QStringLiteral("rdp"));
    QVERIFY(settings->isSaved());
    QCoreApplication::processEvents();
    QVERIFY(boxes.isEmpty());
    {
        const ReadOnlyFolder readOnly(QFileInfo(storeFile()).path());
        QVERIFY(readOnly.isValid());
        QTest::ignoreMessage(
            QtWarningMsg, qPrintable(QStringLiteral("Settings cannot be saved to \"%1\"").arg(storeFile())));
        settings->setDefaultRemoteApp(QStringLiteral("splashtop"));
        QVERIFY(!settings->isSaved());
        settings->setIsCheckUpdateAtStart(true);
        settings->putValueInGroup(QStringLiteral("UI"), QStringLiteral("windowWidth"), 700);
        QTRY_COMPARE(boxes.size(), 1);
        // Every box would have been queued by now; the one shown is the only one.
        QCoreApplication::processEvents();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(boxes.first().title, QStringLiteral("Settings not saved"));
        QVERIFY2(boxes.first().text.contains(storeFile()), qPrintable(boxes.first().text));
        // The choice is not on disk: the next start would not have it.
        const QByteArray onDisk = readFile(storeFile());
        QVERIFY2(onDisk.contains("default_remote_app=rdp") && !onDisk.contains("splashtop"),
                 onDisk.constData());
    }
    // The choices of the run are kept and reach the file once it can be written again.
    QCOMPARE(settings->defaultRemoteApp(), QStringLiteral("splashtop"));
}

// Open-at-start and open-minimized live in the login item; the properties show what it holds.
void TestUserSettings::loginItemProperties()
{
    const std::unique_ptr<OXUserSettings> settings = makeSettings();
    QSignalSpy openChanged(settings.get(), &OXUserSettings::isOpenAtStartChanged);
    QSignalSpy minimizedChanged(settings.get(), &OXUserSettings::isOpenMinimizedAtStartChanged);

    // Without an item, hiding it fails and reads back false, yet the signal fires.
    settings->setIsOpenMinimizedAtStart(true);
    QVERIFY(!settings->isOpenMinimizedAtStart());
    QCOMPARE(minimizedChanged.count(), 1);

    settings->setIsOpenAtStart(true);
    QVERIFY(settings->isOpenAtStart());
    QVERIFY(loginItem().exists());
    QVERIFY(!loginItem().isHidden());
    QCOMPARE(openChanged.count(), 1);

    settings->setIsOpenMinimizedAtStart(true);
    QVERIFY(settings->isOpenMinimizedAtStart());
    QVERIFY(loginItem().isHidden());

    // Switching on again makes a fresh item, hidden after the cached flag.
    settings->setIsOpenAtStart(true);
    QVERIFY(loginItem().isHidden());

    // Off removes the item; the minimized flag keeps its cached value until the next start.
    settings->setIsOpenAtStart(false);
    QVERIFY(!settings->isOpenAtStart());
    QVERIFY(!loginItem().exists());
    QVERIFY(settings->isOpenMinimizedAtStart());
    QCOMPARE(openChanged.count(), 3);
    QVERIFY(!readFile(storeFile()).contains("open_"));

    QVERIFY(loginItem().add(true));
    const std::unique_ptr<OXUserSettings> next = makeSettings();
    QVERIFY(next->isOpenAtStart());
    QVERIFY(next->isOpenMinimizedAtStart());
}

void TestUserSettings::startsMinimized_data()
{
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<bool>("expected");
    QTest::newRow("minimized with tray") << true << true << true;
    QTest::newRow("minimized, no tray host") << true << false << false;
    QTest::newRow("not minimized") << false << true << false;
}

// Without a tray host a hidden start would leave no way to reach the app.
void TestUserSettings::startsMinimized()
{
    QFETCH(bool, minimized);
    QFETCH(bool, trayAvailable);
    QFETCH(bool, expected);
    QVERIFY(loginItem().add(minimized));
    QCOMPARE(makeSettings()->startsMinimized(trayAvailable), expected);
}

// The box that says the store cannot be written needs the widgets' application object.
QTEST_MAIN(TestUserSettings)
#include "tst_usersettings.moc"
