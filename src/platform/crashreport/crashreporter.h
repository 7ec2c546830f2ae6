#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <chrono>

// The application's own crash and error reporting client.
//
// Every captured event is written as one envelope file into the database folder; a background
// thread uploads the queued files to the DSN's envelope endpoint and deletes each one the
// service accepted. Files that could not be sent stay queued and go out after a later retry or
// the next start. With an empty DSN the client is off and writes nothing.
//
// The functions are called on the GUI thread; the upload thread only reads and deletes files.
class CrashReporter
{
public:
    struct Options
    {
        QString dsn;          // "<scheme>://<public key>@<host>[:port]/<project>"; empty: off
        QString environment;  // the event's "environment"
        QString release;      // the event's "release"
        QString databasePath; // folder of the queued envelopes (created when missing)
        bool debug = false;   // log the client's own progress as debug messages

        // Upload pacing: the first wait after a failed upload, doubled per failure up to the cap.
        std::chrono::milliseconds retryDelay{5000};
        std::chrono::milliseconds maxRetryDelay{300000};
        // Upper bound for one upload (connection included).
        std::chrono::milliseconds transferTimeout{30000};
    };

    // Results of start(); Started also when the DSN is empty (reporting off, not an error).
    enum Status
    {
        Started = 0,
        InvalidDsn = 1,
        DatabaseUnusable = 2,
    };

    enum class Level
    {
        Debug,
        Info,
        Warning,
        Error,
        Fatal,
    };

    // Starts the client (a running one is shut down first) and returns a Status.
    static int start(const Options &options);
    // Stops the upload thread within a bounded time; queued files stay for the next start.
    // The scope (user, extras, tags) is cleared.
    static void shutdown();
    // True between a successful start with a DSN and the shut-down.
    static bool isEnabled();

    // The client's own name and version text, as sent in "sdk" and X-Sentry-Auth.
    static QString sdkName();
    static QString version();

    // Scope: applied to every event captured afterwards.
    static void setUser(const QJsonObject &user);
    static void removeUser();
    static void setExtra(const QString &key, const QJsonValue &value);
    static void removeExtra(const QString &key);
    static void setTag(const QString &key, const QString &value);
    static void removeTag(const QString &key);

    // Event values: plain JSON objects the caller may add keys to before capturing.
    // newEvent() holds "event_id", "timestamp" and "platform".
    static QJsonObject newEvent();
    // An event with "level", "logger" (left out when empty) and "message" {"formatted": text}.
    static QJsonObject newMessageEvent(Level level, const QString &logger, const QString &message);
    // An exception value {"type", "value"}, for an event's "exception".
    static QJsonObject newException(const QString &type, const QString &value);

    // Completes the event from the options and the scope, writes it as an envelope file and
    // wakes the upload thread. Returns the event id (32 lower-case hex digits), or an empty
    // text when the client is off or the file could not be written.
    static QString captureEvent(const QJsonObject &event);

    // Folder of the queued envelope files (empty while the client is off).
    static QString queuePath();
};
