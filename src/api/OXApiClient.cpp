#include "OXApiClient.h"

#include "OXArraySlices.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QJsonParseError>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QWaitCondition>
#include <QtConcurrent>

#include <atomic>

namespace Oxvel {

OXApiClient::OXApiClient(const QString &host, const QString &basePath)
    : QObject(nullptr)
    , host(host)
    , basePath(basePath)
{
}

OXApiClient::~OXApiClient()
{
    // Answers never announced: their workers have nobody else to free them.
    for (const std::shared_ptr<Answer> &answer : qAsConst(queue))
        answer->worker->deleteLater();
}

namespace {

std::atomic<qint64> offThreadBytesSetting{OXApiClient::DEFAULT_OFF_THREAD_BYTES};

} // namespace

void OXApiClient::setOffThreadBytes(qint64 bytes)
{
    offThreadBytesSetting = bytes;
}

qint64 OXApiClient::offThreadBytes()
{
    return offThreadBytesSetting;
}

const QVector<std::shared_ptr<void>> &OXApiClient::answeringParts() const
{
    static const QVector<std::shared_ptr<void>> none;
    if (announcing.isEmpty() || !announcing.last()->read)
        return none;
    return announcing.last()->read->parts;
}

void OXApiClient::received(OXHttpRequestWorker *worker, std::function<void()> announce,
                           const Reading &reading)
{
    auto answer = std::make_shared<Answer>();
    answer->worker = worker;
    answer->announce = std::move(announce);
    queue.append(answer);
    if (reading.make == nullptr || worker->response.size() < offThreadBytes()) {
        answer->ready = true;
        announceReady();
        return;
    }
    using Watcher = QFutureWatcher<std::shared_ptr<ReadList>>;
    auto *watcher = new Watcher(this);
    connect(watcher, &Watcher::finished, this, [this, watcher, answer] {
        answer->read = watcher->result();
        answer->ready = true;
        watcher->deleteLater();
        announceReady();
    });
    watcher->setFuture(QtConcurrent::run(&OXApiClient::readList, worker->response, reading.make,
                                         companions.value(reading.companion)));
}

void OXApiClient::announceReady()
{
    while (!queue.isEmpty() && queue.first()->ready) {
        const std::shared_ptr<Answer> answer = queue.takeFirst();
        announcing.append(answer);
        const QPointer<QObject> alive(this);
        answer->announce();
        // Handlers free their worker; this covers one that does not.
        answer->worker->deleteLater();
        // A receiver may have deleted the client; the answers it still held went with it.
        if (alive.isNull())
            return;
        answered();
    }
}

std::shared_ptr<OXApiClient::ReadList> OXApiClient::readFor(const OXHttpRequestWorker *worker,
                                                            MakeRecord make, int companion)
{
    Answer *answer = announcing.isEmpty() ? nullptr : announcing.last().get();
    const bool announced = answer != nullptr && answer->worker == worker;
    if (announced && answer->read)
        return answer->read;
    std::shared_ptr<ReadList> read = readList(worker->response, make, companions.value(companion));
    if (announced)
        answer->read = read;
    return read;
}

OXApiClient::ReadList::~ReadList()
{
    qDeleteAll(records);
}

namespace {

// Frees its records when it goes, at the turn of the event loop after the announcement.
class RecordsHolder : public QObject
{
public:
    explicit RecordsHolder(QList<OXObject *> records)
        : records(std::move(records))
    {
    }
    ~RecordsHolder() override
    {
        const int count = records.size();
        freeRecordsWork(count, [records = std::move(records)] { qDeleteAll(records); });
    }

private:
    QList<OXObject *> records;
};

} // namespace

void OXApiClient::holdRecords(QList<OXObject *> records)
{
    if (!records.isEmpty())
        (new RecordsHolder(std::move(records)))->deleteLater();
}

void OXApiClient::retire()
{
    retired = true;
    if (open == 0)
        deleteLater();
}

void OXApiClient::answered()
{
    announcing.removeLast();
    --open;
    if (retired && open == 0)
        deleteLater();
}

QString OXApiClient::operationUrl(const QString &path) const
{
    return host + basePath + path;
}

void OXApiClient::setPathParameter(QString &url, const QString &name, const QString &value)
{
    url.replace(QLatin1Char('{') + name + QLatin1Char('}'), value, Qt::CaseSensitive);
}

static void addSeparator(QString &url)
{
    // A "?" in the very first position does not start a query.
    url += url.indexOf(QLatin1Char('?'), 1) > 0 ? QLatin1Char('&') : QLatin1Char('?');
}

void OXApiClient::addQueryParameter(QString &url, const QString &key, const QString &value)
{
    addSeparator(url);
    url += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
           QString::fromLatin1(QUrl::toPercentEncoding(value));
}

void OXApiClient::addRawQuery(QString &url, const QString &fragment)
{
    addSeparator(url);
    url += fragment;
}

namespace {

// The length of the well-formed UTF-8 sequence at p (remaining bytes from there), 0 when the
// byte there starts none.
int sequenceLength(const uchar *p, int remaining)
{
    const uchar lead = p[0];
    if (lead < 0x80)
        return 1;
    int length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (remaining < length || p[1] < low || p[1] > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    }
    return length;
}

// The body itself when it is well-formed UTF-8; otherwise a copy in which every byte that
// starts no well-formed sequence is replaced by U+FFFD, as decoding the bytes as text does.
QByteArray wellFormedUtf8(const QByteArray &body)
{
    const auto *bytes = reinterpret_cast<const uchar *>(body.constData());
    const int size = body.size();
    int at = 0;
    while (at < size) {
        const int length = bytes[at] < 0x80 ? 1 : sequenceLength(bytes + at, size - at);
        if (length == 0)
            break;
        at += length;
    }
    if (at == size)
        return body;

    QByteArray repaired;
    repaired.reserve(size + 16);
    repaired.append(body.constData(), at);
    while (at < size) {
        const int length = sequenceLength(bytes + at, size - at);
        if (length == 0) {
            repaired.append("\xEF\xBF\xBD");
            ++at;
        } else {
            repaired.append(body.constData() + at, length);
            at += length;
        }
    }
    return repaired;
}

QString clientText(const char *text)
{
    return QCoreApplication::translate("Oxvel::OXApiClient", text);
}

} // namespace

OXApiClient::Outcome::Outcome(const OXHttpRequestWorker *worker)
    : error_type(worker->error_type)
    , error_str(worker->error_str)
{
    const int status = worker->http_status;
    if (!failed() && (status < 200 || status > 299)) {
        error_type = QNetworkReply::ProtocolFailure;
        error_str = clientText("The service answered with HTTP status %1").arg(status);
    }
}

void OXApiClient::Outcome::setUnreadable()
{
    if (failed())
        return;
    error_type = QNetworkReply::UnknownContentError;
    error_str = clientText("The service sent an answer that could not be read");
}

namespace {

// The document of well-formed UTF-8 text; a null one when the text is no JSON at all.
QJsonDocument parseWellFormed(const QByteArray &text)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError ? document : QJsonDocument();
}

} // namespace

QJsonDocument OXApiClient::parseBody(const QByteArray &body)
{
    return parseWellFormed(wellFormedUtf8(body));
}

QJsonArray OXApiClient::bodyArray(const QByteArray &body, Outcome &outcome)
{
    const QJsonDocument document = parseBody(body);
    if (!document.isArray())
        outcome.setUnreadable();
    return document.array();
}

QJsonObject OXApiClient::bodyObject(const QByteArray &body, Outcome &outcome)
{
    const QJsonDocument document = parseBody(body);
    if (!document.isObject())
        outcome.setUnreadable();
    return document.object();
}

} // namespace Oxvel

namespace Oxvel {

namespace {

// Runs work(0) .. work(count - 1), each once, on the calling thread and on as many threads of
// the global pool as are free. The calling thread takes items too, so this never waits for a
// pool that is busy (even when called from one of its threads).
void inParallel(int count, const std::function<void(int)> &work)
{
    struct Shared
    {
        std::atomic_int next{0};
        int count = 0;
        const std::function<void(int)> *work = nullptr;
        QMutex mutex;
        QWaitCondition idle;
        int active = 0;
    };
    const auto takeAll = [](Shared &shared) {
        for (int item = shared.next++; item < shared.count; item = shared.next++)
            (*shared.work)(item);
    };
    auto shared = std::make_shared<Shared>();
    shared->count = count;
    shared->work = &work;
    const int helpers = qMin(count, QThread::idealThreadCount()) - 1;
    for (int k = 0; k < helpers; ++k) {
        QThreadPool::globalInstance()->start([shared, takeAll] {
            {
                QMutexLocker lock(&shared->mutex);
                if (shared->next >= shared->count)
                    return; // started after all was done: the caller may be gone
                ++shared->active;
            }
            takeAll(*shared);
            QMutexLocker lock(&shared->mutex);
            if (--shared->active == 0)
                shared->idle.wakeAll();
        });
    }
    takeAll(*shared);
    QMutexLocker lock(&shared->mutex);
    while (shared->active > 0)
        shared->idle.wait(&shared->mutex);
}

// Elements per slice of records when the body is parsed whole: enough that a slice outweighs
// handing it to another thread.
constexpr int ELEMENTS_PER_SLICE = 256;
// Bytes per slice of a long body's text, each parsed on its own.
constexpr int BYTES_PER_SLICE = 1024 * 1024;

} // namespace

std::shared_ptr<OXApiClient::ReadList> OXApiClient::readList(const QByteArray &body, MakeRecord make,
                                                             const Companion &companion)
{
    auto read = std::make_shared<ReadList>();
    const QByteArray text = wellFormedUtf8(body);
    // A long text is cut between its elements, and the slices are parsed side by side;
    // otherwise it is parsed whole and only the records are made in slices.
    QVector<QByteArray> cut = text.size() >= 2 * BYTES_PER_SLICE ? OXArraySlices::split(text, BYTES_PER_SLICE)
                                                                 : QVector<QByteArray>();
    const bool sliced = !cut.isEmpty();
    QJsonArray whole;
    int units = cut.size();
    if (!sliced) {
        const QJsonDocument document = parseWellFormed(text);
        if (!document.isArray())
            return read;
        whole = document.array();
        units = (whole.size() + ELEMENTS_PER_SLICE - 1) / ELEMENTS_PER_SLICE;
    }

    // Each unit is one thread's alone; the containers are not resized meanwhile.
    QVector<QList<OXObject *>> made(units);
    QVector<std::shared_ptr<void>> parts(units);
    QList<OXObject *> *madeAt = made.data();
    std::shared_ptr<void> *partAt = parts.data();
    QByteArray *cutAt = cut.data();
    std::atomic_bool unreadable{false};
    const auto build = [&](const QJsonArray &elements, int from, int to, int unit) {
        QList<OXObject *> &records = madeAt[unit];
        records.reserve(to - from);
        // A slice's repeated texts share one copy, and its generic values keep compact text
        // rather than containers of the slice's parse, which would live as long as the records.
        OXTextPool texts;
        const OXTextPool::Use sharing(texts);
        for (int at = from; at < to; ++at)
            records.append(make(elements.at(at).toObject()));
        if (companion.slice)
            partAt[unit] = companion.slice(records);
    };
    inParallel(units, [&](int unit) {
        if (!sliced) {
            const int from = unit * ELEMENTS_PER_SLICE;
            build(whole, from, qMin(whole.size(), from + ELEMENTS_PER_SLICE), unit);
            return;
        }
        if (unreadable)
            return;
        const QJsonDocument document = parseWellFormed(cutAt[unit]);
        cutAt[unit] = QByteArray();
        // One broken slice makes the whole body no JSON, as its whole parse would.
        if (!document.isArray()) {
            unreadable = true;
            return;
        }
        const QJsonArray elements = document.array();
        build(elements, 0, elements.size(), unit);
    });
    if (unreadable) {
        for (const QList<OXObject *> &records : qAsConst(made))
            qDeleteAll(records);
        return read;
    }
    read->isArray = true;
    int size = 0;
    for (const QList<OXObject *> &records : qAsConst(made))
        size += records.size();
    read->records.reserve(size);
    for (const QList<OXObject *> &records : qAsConst(made))
        read->records.append(records);
    if (companion.slice && companion.join && !parts.isEmpty())
        read->parts = {companion.join(parts)};
    else if (companion.slice)
        read->parts = std::move(parts);
    return read;
}

} // namespace Oxvel
