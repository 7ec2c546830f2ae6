/*
 * Keeps the process-wide reporting state and turns captured events into envelope files in a queue
 * folder. start() checks the DSN and the folder, then creates the uploader. captureEvent() puts
 * the scope (user, extras and tags) under the event, writes one file and wakes the uploader. The
 * functions that touch the state share one mutex, which is not recursive. Starting and stopping
 * both clear the scope, so it has to be set after start().
 */
#include "crashreporter.h"

#include "crashreportdsn.h"
#include "envelopeuploader.h"
#include "platform/privatefiles/privatefiles.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// A service that stays away must not fill the disk: beyond this many queued files new events
// are dropped.
constexpr int kMaxQueuedEnvelopes = 100;

// Reached through state() and used with the mutex held. The options outlive a stop, so enabled,
// not a filled-in path, tells whether reporting is on.
struct ReporterState
{
    std::mutex mutex;
    CrashReporter::Options options;
    bool enabled = false;
    QJsonObject user;
    QJsonObject extras;
    QJsonObject tags;
    std::unique_ptr<EnvelopeUploader> uploader;
    // The stamp of the newest envelope name given or seen in the queue (kept across restarts).
    qint64 lastStamp = 0;
};

ReporterState &state()
{
    static ReporterState instance;
    return instance;
}

QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString newEventId()
{
    // Id128 gives 32 hex digits without dashes or braces.
    return QUuid::createUuid().toString(QUuid::Id128);
}

QString levelName(CrashReporter::Level level)
{
    switch (level) {
    case CrashReporter::Level::Debug:
        return QStringLiteral("debug");
    case CrashReporter::Level::Info:
        return QStringLiteral("info");
    case CrashReporter::Level::Warning:
        return QStringLiteral("warning");
    case CrashReporter::Level::Fatal:
        return QStringLiteral("fatal");
    // Error leaves the switch for the shared return below, which also covers a value outside the
    // enumeration.
    case CrashReporter::Level::Error:
        break;
    }
    return QStringLiteral("error");
}

// The scope's entries under the event's own, which win.
QJsonObject merged(const QJsonObject &scope, const QJsonValue &own)
{
    // A scope of a=1, b=2 with an own b=3 gives a=1, b=3. An own value that is no object counts as
    // empty, which leaves the scope alone.
    QJsonObject result = scope;
    const QJsonObject ownObject = own.toObject();
    for (auto it = ownObject.begin(); it != ownObject.end(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

// Fills a key that is absent, null, an empty string or an empty object; 0, false and an empty
// array count as present. An empty value is not inserted, so an unset release or user adds no key.
void insertMissing(QJsonObject &event, const QString &key, const QJsonValue &value)
{
    const QJsonValue current = event.value(key);
    const bool empty = current.isUndefined() || current.isNull() ||
                       (current.isString() && current.toString().isEmpty()) ||
                       (current.isObject() && current.toObject().isEmpty());
    const bool valueEmpty =
        (value.isString() && value.toString().isEmpty()) || (value.isObject() && value.toObject().isEmpty());
    if (empty && !valueEmpty)
        event.insert(key, value);
}

void debugLine(const ReporterState &s, const char *text)
{
    if (s.options.debug)
        std::fprintf(stderr, "[crashreport] %s\n", text);
}

// Runs the edit under the lock. The edit must not call a public function that locks too, as that
// would deadlock. Edits are also taken while reporting is off, but the next start() discards them.
template <typename Edit>
void editScope(Edit &&edit)
{
    ReporterState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    edit(s);
}

// The caller holds the mutex. The uploader's destructor runs under it, so captures wait until that
// is done. Calling this when nothing was started is harmless.
void stopLocked(ReporterState &s)
{
    s.uploader.reset();
    s.enabled = false;
    s.user = {};
    s.extras = {};
    s.tags = {};
}

} // namespace

int CrashReporter::start(const Options &options)
{
    ReporterState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Stopping first keeps two uploaders from existing side by side, and a start that fails below
    // leaves reporting off instead of running on with the former options.
    stopLocked(s);
    s.options = options;

    // An empty DSN is a valid way to switch reporting off and gives Started too; only isEnabled()
    // tells the two apart.
    if (options.dsn.trimmed().isEmpty()) {
        debugLine(s, "no DSN, reporting is off");
        return Started;
    }
    const CrashReportDsn dsn = CrashReportDsn::parse(options.dsn);
    if (!dsn.isValid()) {
        debugLine(s, "the DSN is not usable, reporting is off");
        return InvalidDsn;
    }
    // The queued envelopes carry the user's identity and context: a folder of the user's alone.
    if (options.databasePath.isEmpty() || !PrivateFiles::makeFolder(options.databasePath)) {
        debugLine(s, "the database folder cannot be made, reporting is off");
        return DatabaseUnusable;
    }

    EnvelopeUploader::Settings settings;
    settings.folder = options.databasePath;
    settings.url = dsn.envelopeUrl();
    const QString client = sdkName() + QLatin1Char('/') + version();
    settings.authHeader = dsn.authHeader(client).toUtf8();
    settings.userAgent = client.toUtf8();
    settings.retryDelay = options.retryDelay;
    // The upper limit may not lie below the first delay: a retry delay of 60 with a maximum of 30
    // gives a maximum of 60.
    settings.maxRetryDelay = std::max(options.maxRetryDelay, options.retryDelay);
    settings.transferTimeout = options.transferTimeout;
    settings.debug = options.debug;
    s.uploader = std::make_unique<EnvelopeUploader>(settings);
    // Set only once the uploader exists, so captureEvent() can use the uploader without a null
    // check.
    s.enabled = true;
    debugLine(s, "started");
    return Started;
}

void CrashReporter::shutdown()
{
    ReporterState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.enabled)
        debugLine(s, "shutting down");
    stopLocked(s);
}

bool CrashReporter::isEnabled()
{
    ReporterState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.enabled;
}

QString CrashReporter::sdkName()
{
    return QStringLiteral("oxvel.crashreport");
}

QString CrashReporter::version()
{
    return QStringLiteral("1.0.0");
}

void CrashReporter::setUser(const QJsonObject &user)
{
    editScope([&](ReporterState &s) { s.user = user; });
}

void CrashReporter::removeUser()
{
    // An empty user is skipped by insertMissing(), so later events carry no user from the scope.
    setUser({});
}

void CrashReporter::setExtra(const QString &key, const QJsonValue &value)
{
    editScope([&](ReporterState &s) { s.extras.insert(key, value); });
}

void CrashReporter::removeExtra(const QString &key)
{
    editScope([&](ReporterState &s) { s.extras.remove(key); });
}

void CrashReporter::setTag(const QString &key, const QString &value)
{
    editScope([&](ReporterState &s) { s.tags.insert(key, value); });
}

void CrashReporter::removeTag(const QString &key)
{
    editScope([&](ReporterState &s) { s.tags.remove(key); });
}

QJsonObject CrashReporter::newEvent()
{
    // The timestamp is that of creation, and captureEvent() keeps it when the event is captured
    // later.
    return {{QStringLiteral("event_id"), newEventId()},
            {QStringLiteral("timestamp"), isoNow()},
            {QStringLiteral("platform"), QStringLiteral("native")}};
}

QJsonObject CrashReporter::newMessageEvent(Level level, const QString &logger, const QString &message)
{
    QJsonObject event = newEvent();
    event.insert(QStringLiteral("level"), levelName(level));
    if (!logger.isEmpty())
        event.insert(QStringLiteral("logger"), logger);
    event.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("formatted"), message}});
    return event;
}

QJsonObject CrashReporter::newException(const QString &type, const QString &value)
{
    return {{QStringLiteral("type"), type}, {QStringLiteral("value"), value}};
}

// Returns the event's id once its file is in the queue, which does not mean it was sent. The
// result is empty when reporting is off, the queue is full or the file cannot be written. The lock
// is held throughout, so concurrent captures cannot pass the limit together or draw the same
// stamp.
QString CrashReporter::captureEvent(const QJsonObject &input)
{
    ReporterState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.enabled)
        return {};

    const QDir folder(s.options.databasePath);
    const QStringList queued =
        folder.entryList({QLatin1Char('*') + EnvelopeUploader::fileSuffix()}, QDir::Files, QDir::Name);
    // The events already waiting win over the new one: with 99 files queued it still goes in, with
    // 100 it is dropped.
    if (queued.size() >= kMaxQueuedEnvelopes) {
        debugLine(s, "queue is full, event dropped");
        return {};
    }
    // A file an earlier run left may carry a later stamp than the clock now shows (the clock was
    // set back since): new events still go after it.
    if (!queued.isEmpty())
        s.lastStamp = std::max(s.lastStamp, queued.last().section(QLatin1Char('-'), 0, 0).toLongLong());

    QJsonObject event = input;
    QString id = event.value(QStringLiteral("event_id")).toString();
    // Missing or unparsable text gives a null UUID, and a fresh id takes its place. Callers should
    // therefore go by the returned id, not the one they passed in.
    if (QUuid::fromString(id).isNull())
        id = newEventId();
    event.insert(QStringLiteral("event_id"), id);
    insertMissing(event, QStringLiteral("timestamp"), isoNow());
    insertMissing(event, QStringLiteral("platform"), QStringLiteral("native"));
    insertMissing(event, QStringLiteral("level"), QStringLiteral("error"));
    insertMissing(event, QStringLiteral("release"), s.options.release);
    insertMissing(event, QStringLiteral("environment"), s.options.environment);
    insertMissing(event, QStringLiteral("user"), s.user);
    const QJsonObject extra = merged(s.extras, event.value(QStringLiteral("extra")));
    if (!extra.isEmpty())
        event.insert(QStringLiteral("extra"), extra);
    const QJsonObject tags = merged(s.tags, event.value(QStringLiteral("tags")));
    if (!tags.isEmpty())
        event.insert(QStringLiteral("tags"), tags);
    // Unlike the fields above, this replaces an entry the event brought along.
    event.insert(QStringLiteral("sdk"),
                 QJsonObject{{QStringLiteral("name"), sdkName()}, {QStringLiteral("version"), version()}});

    // Serialised before the headers because the item header states its length in bytes, without
    // the closing newline. Compact JSON holds no raw line breaks, so the newlines below separate
    // the parts clearly.
    const QByteArray payload = QJsonDocument(event).toJson(QJsonDocument::Compact);
    const QJsonObject header{{QStringLiteral("event_id"), id},
                             {QStringLiteral("dsn"), s.options.dsn.trimmed()},
                             {QStringLiteral("sent_at"), isoNow()}};
    const QJsonObject itemHeader{{QStringLiteral("type"), QStringLiteral("event")},
                                 {QStringLiteral("length"), payload.size()}};
    const QByteArray envelope = QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' +
                                QJsonDocument(itemHeader).toJson(QJsonDocument::Compact) + '\n' + payload +
                                '\n';

    // The name sorts by capture time, so the uploader sends the oldest first. Two events of
    // one millisecond would sort by their random ids: each name's stamp is later than the one
    // before. QSaveFile renames the finished file into place: the uploader never sees half an
    // envelope.
    s.lastStamp = std::max(QDateTime::currentMSecsSinceEpoch(), s.lastStamp + 1);
    // Padding to 16 digits makes the name order match the number order; unpadded, 1000 would sort
    // before 999. The dash ends the stamp, which is how it is read back from the queue above.
    const QString name = QStringLiteral("%1-%2").arg(s.lastStamp, 16, 10, QLatin1Char('0')).arg(id) +
                         EnvelopeUploader::fileSuffix();
    QSaveFile file(folder.filePath(name));
    // Access is restricted before anything is written, so the content enters the file only after
    // that has succeeded. When a step fails, the uncommitted QSaveFile leaves nothing under the
    // final name.
    if (!file.open(QIODevice::WriteOnly) || !PrivateFiles::restrict(file) ||
        file.write(envelope) != envelope.size() || !file.commit()) {
        debugLine(s, "the envelope file cannot be written, event dropped");
        return {};
    }
    // Only after the commit, so that the file is in the folder when the uploader looks.
    s.uploader->wake();
    return id;
}

QString CrashReporter::queuePath()
{
    ReporterState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The stored path remains after a shutdown, so it is given out only while reporting is on.
    return s.enabled ? s.options.databasePath : QString();
}
