#include "oxusersettings.h"

#include "loginitem/loginitem.h"
#include "messagebox.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

const QString kUiGroup = QStringLiteral("UI");
const QString kCheckUpdatesAtStart = QStringLiteral("check_updates_at_start");
const QString kDefaultRemoteApp = QStringLiteral("default_remote_app");
// Kept in the login item since; an older installation may still have them.
const QString kFormerOpenAtStart = QStringLiteral("open_at_start");
const QString kFormerOpenMinimizedAtStart = QStringLiteral("open_minimized_at_start");

} // namespace

OXUserSettings::OXUserSettings(std::unique_ptr<LoginItem> item, QObject *parent)
    : QObject(parent)
    , settingsStore(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Oxvelworks"), QString())
    , loginItem(item ? std::move(item) : LoginItem::forApplication())
{
    qDebug() << "App settings:" << settingsStore.fileName();
    removeAbandonedLock();
    if (settingsStore.status() != QSettings::NoError)
        qWarning() << "App settings could not be read:" << settingsStore.status();

    removeValueFromGroup(kUiGroup, kFormerOpenAtStart);
    removeValueFromGroup(kUiGroup, kFormerOpenMinimizedAtStart);

    reloadIsOpenAtStart();
    reloadIsOpenMinimizedAtStart();

    m_isCheckUpdateAtStart = boolFromGroup(kUiGroup, kCheckUpdatesAtStart, false);
    m_defaultRemoteApp = stringFromGroup(kUiGroup, kDefaultRemoteApp, QString());
}

OXUserSettings::~OXUserSettings() = default;

void OXUserSettings::removeAbandonedLock()
{
    // A start that was killed while it wrote the store can leave an empty lock file behind,
    // and the store then waits 30 s for it to go stale before every write of the next start.
    // A live writer puts its process id into the lock the moment it takes it, and only the
    // one running instance writes this store, so an empty lock is a leftover.
    const QString lock = settingsStore.fileName() + QStringLiteral(".lock");
    const QFileInfo info(lock);
    if (info.isFile() && !info.isSymLink() && info.size() == 0 && QFile::remove(lock))
        qWarning() << "Removed an abandoned settings lock:" << lock;
}

OXUserSettings *OXUserSettings::GetInstance()
{
    static OXUserSettings instance;
    return &instance;
}

QVariant OXUserSettings::getValueFromGroup(const QString &group, const QString &key,
                                           const QVariant &defaultValue)
{
    settingsStore.beginGroup(group);
    const QVariant value = settingsStore.value(key, defaultValue);
    settingsStore.endGroup();
    return value;
}

void OXUserSettings::putValueInGroup(const QString &group, const QString &key, const QVariant &value)
{
    settingsStore.beginGroup(group);
    settingsStore.setValue(key, value);
    settingsStore.endGroup();
    checkSaved();
}

void OXUserSettings::removeValueFromGroup(const QString &group, const QString &key)
{
    settingsStore.beginGroup(group);
    settingsStore.remove(key);
    settingsStore.endGroup();
    checkSaved();
}

void OXUserSettings::checkSaved()
{
    // The store writes lazily and says nothing when it cannot; a choice that looks saved would
    // be gone at the next start.
    settingsStore.sync();
    saved = settingsStore.status() != QSettings::AccessError;
    if (saved || unsavedReported)
        return;
    unsavedReported = true;
    const QString file = fileName();
    qWarning() << "Settings cannot be saved to" << file;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // From the event loop: a write can come in the middle of a sign-in or of a QML binding.
    QTimer::singleShot(0, this, [file] {
        MessageBox::warning(tr("Settings not saved"),
                            tr("Your settings cannot be saved. Changes last until the app quits.\n\n"
                               "Make sure this file and its folder can be written:\n%1")
                                .arg(file));
    });
}

bool OXUserSettings::boolFromGroup(const QString &group, const QString &key, bool defaultValue)
{
    const QVariant value = getValueFromGroup(group, key, defaultValue);
    if (value.type() == QVariant::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return defaultValue;
}

int OXUserSettings::intFromGroup(const QString &group, const QString &key, int defaultValue)
{
    const QVariant value = getValueFromGroup(group, key, defaultValue);
    bool isNumber = false;
    const int number = value.toString().trimmed().toInt(&isNumber);
    return isNumber ? number : defaultValue;
}

QString OXUserSettings::stringFromGroup(const QString &group, const QString &key, const QString &defaultValue)
{
    const QVariant value = getValueFromGroup(group, key, defaultValue);
    // A text holding a comma that was edited by hand reads back as a list, which is no text.
    return value.type() == QVariant::String ? value.toString() : defaultValue;
}

QStringList OXUserSettings::stringListFromGroup(const QString &group, const QString &key)
{
    const QVariant value = getValueFromGroup(group, key, QVariant());
    if (value.type() == QVariant::String)
        return {value.toString()};
    return value.type() == QVariant::StringList ? value.toStringList() : QStringList();
}

QString OXUserSettings::fileName() const
{
    return settingsStore.fileName();
}

void OXUserSettings::setIsCheckUpdateAtStart(bool value)
{
    m_isCheckUpdateAtStart = value;
    putValueInGroup(kUiGroup, kCheckUpdatesAtStart, value);
    emit isCheckUpdateAtStartChanged();
}

void OXUserSettings::setIsOpenAtStart(bool value)
{
    setAppToStartAutomatically(value);
    reloadIsOpenAtStart();
    emit isOpenAtStartChanged();
}

void OXUserSettings::setIsOpenMinimizedAtStart(bool value)
{
    setAppToStartMinimized(value);
    reloadIsOpenMinimizedAtStart();
    emit isOpenMinimizedAtStartChanged();
}

void OXUserSettings::setDefaultRemoteApp(const QString &value)
{
    m_defaultRemoteApp = value;
    putValueInGroup(kUiGroup, kDefaultRemoteApp, value);
    emit defaultRemoteAppChanged();
}

bool OXUserSettings::startsMinimized(bool trayAvailable) const
{
    return m_isOpenMinimizedAtStart && trayAvailable;
}

void OXUserSettings::reloadIsOpenAtStart()
{
    m_isOpenAtStart = loginItem->exists();
}

void OXUserSettings::reloadIsOpenMinimizedAtStart()
{
    m_isOpenMinimizedAtStart = loginItem->isHidden();
}

void OXUserSettings::setAppToStartAutomatically(bool enable)
{
    loginItem->remove();
    if (enable)
        loginItem->add(m_isOpenMinimizedAtStart);
}

void OXUserSettings::setAppToStartMinimized(bool hidden)
{
    loginItem->setHidden(hidden);
}
