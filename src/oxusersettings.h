#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

class LoginItem;

// The application's one settings store (the platform's native per-user store of the
// organisation "Oxvelworks") and the owner of the login item. Open-at-start and
// open-minimized live only in the login item; the two properties cache its last answer.
class OXUserSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isCheckUpdateAtStart READ isCheckUpdateAtStart WRITE setIsCheckUpdateAtStart NOTIFY
                   isCheckUpdateAtStartChanged)
    Q_PROPERTY(bool isOpenAtStart READ isOpenAtStart WRITE setIsOpenAtStart NOTIFY isOpenAtStartChanged)
    Q_PROPERTY(bool isOpenMinimizedAtStart READ isOpenMinimizedAtStart WRITE setIsOpenMinimizedAtStart NOTIFY
                   isOpenMinimizedAtStartChanged)
    Q_PROPERTY(QString defaultRemoteApp READ defaultRemoteApp WRITE setDefaultRemoteApp NOTIFY
                   defaultRemoteAppChanged)

public:
    // The login item defaults to the running program's; tests hand in their own.
    explicit OXUserSettings(std::unique_ptr<LoginItem> loginItem = nullptr, QObject *parent = nullptr);
    ~OXUserSettings() override;

    static OXUserSettings *GetInstance();

    // Set once the dashboard has finished starting; reopening on activation waits for it.
    bool startupCompleted = false;

    QVariant getValueFromGroup(const QString &group, const QString &key, const QVariant &defaultValue);
    void putValueInGroup(const QString &group, const QString &key, const QVariant &value);
    void removeValueFromGroup(const QString &group, const QString &key);

    // Typed reads. The INI store gives every value back as text, and a hand-edited file may
    // hold anything: a value that does not convert cleanly gives the default.
    bool boolFromGroup(const QString &group, const QString &key, bool defaultValue);
    int intFromGroup(const QString &group, const QString &key, int defaultValue);
    QString stringFromGroup(const QString &group, const QString &key, const QString &defaultValue);
    QStringList stringListFromGroup(const QString &group, const QString &key);

    QString fileName() const;
    // Whether the last write reached the file (a read-only folder, a full disk).
    bool isSaved() const { return saved; }

    bool isCheckUpdateAtStart() const { return m_isCheckUpdateAtStart; }
    bool isOpenAtStart() const { return m_isOpenAtStart; }
    bool isOpenMinimizedAtStart() const { return m_isOpenMinimizedAtStart; }
    QString defaultRemoteApp() const { return m_defaultRemoteApp; }

    void setIsCheckUpdateAtStart(bool value);
    void setIsOpenAtStart(bool value);
    void setIsOpenMinimizedAtStart(bool value);
    void setDefaultRemoteApp(const QString &value);

    // Whether start-up keeps every window closed. Only with a tray icon to reach the app by:
    // a desktop without a tray host would otherwise leave the user no way in, so there the
    // sign-in or main window opens although open-minimized is on.
    bool startsMinimized(bool trayAvailable) const;

signals:
    void isCheckUpdateAtStartChanged();
    void isOpenAtStartChanged();
    void isOpenMinimizedAtStartChanged();
    void defaultRemoteAppChanged();

private:
    void removeAbandonedLock();
    // Writes the store out and tells the user, once per run, when it could not be written.
    void checkSaved();
    void reloadIsOpenAtStart();
    void reloadIsOpenMinimizedAtStart();
    void setAppToStartAutomatically(bool enable);
    void setAppToStartMinimized(bool hidden);

    QSettings settingsStore;
    bool m_isCheckUpdateAtStart = false;
    bool m_isOpenAtStart = false;
    bool m_isOpenMinimizedAtStart = false;
    QString m_defaultRemoteApp;
    std::unique_ptr<LoginItem> loginItem;
    bool saved = true;
    bool unsavedReported = false;
};
