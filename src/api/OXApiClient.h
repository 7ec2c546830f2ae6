#pragma once

#include "OXHelpers.h"
#include "OXHttpRequest.h"
#include "OXModelFactory.h"
#include "OXQObjectWrapper.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaMethod>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

namespace Oxvel {

// What the endpoint clients share: the service address, the default headers, URL building,
// one worker per call and the hand-over of results to their holders. It has no meta-object of
// its own; each client declares its signals and, where it has them, its slots.
class OXApiClient : public QObject
{
public:
    QString host;
    QString basePath;
    // Copied into every request of the client, in key order (the owner puts "Authorization").
    QMap<QString, QString> defaultHeaders;

    // Requests sent whose answer has not been announced yet.
    int openRequests() const { return open; }
    // Answers received that wait for their reading or for an earlier answer's.
    int waitingAnswers() const { return queue.size(); }
    // The owner has replaced this client: it frees itself once it is idle, at once or after
    // it has announced the last answer it owes, so that answer still reaches its receivers.
    void retire();
    bool isRetired() const { return retired; }
    // The worker whose answer is being announced right now (null outside an announcement);
    // a receiver reads the request's tags from it.
    const OXHttpRequestWorker *answering() const
    {
        return announcing.isEmpty() ? nullptr : announcing.last()->worker;
    }

    // What a receiver makes of a list answer's records on the thread that read them: called once
    // per slice of the list (consecutive records, in list order), possibly on several threads at
    // once. The part it returns must not refer to the records (they are freed after the
    // announcement) nor to anything that may go before reading ends.
    using ListCompanion = std::function<std::shared_ptr<void>(const QList<OXObject *> &slice)>;
    // Joins the parts of one answer, in list order, into one, on the thread that read it.
    using ListJoin = std::function<std::shared_ptr<void>(const QVector<std::shared_ptr<void>> &parts)>;
    // The companion of the list answers that `success` announces, for answers read from now on;
    // with a join, an answer's parts are joined after its last slice.
    template <typename Client, typename... Args>
    void setListCompanion(void (Client::*success)(Args...), ListCompanion companion, ListJoin join = {})
    {
        companions.insert(QMetaMethod::fromSignal(success).methodIndex(),
                          Companion{std::move(companion), std::move(join)});
    }
    // During the announcement of a list answer: what the companion made of its records, one part
    // per slice in list order (one part when joined); empty when the operation has no companion
    // or nothing was read.
    const QVector<std::shared_ptr<void>> &answeringParts() const;

    // A list answer whose body has at least this many bytes is read off the GUI thread; smaller
    // ones are read when they are announced (tests lower it).
    static constexpr qint64 DEFAULT_OFF_THREAD_BYTES = 256 * 1024;
    static void setOffThreadBytes(qint64 bytes);
    static qint64 offThreadBytes();

    ~OXApiClient() override;

protected:
    OXApiClient(const QString &host, const QString &basePath);

    // host + basePath + the operation's path.
    QString operationUrl(const QString &path) const;
    // Replaces every "{name}" of the path, unencoded.
    static void setPathParameter(QString &url, const QString &name, const QString &value);
    // Appends "?" or "&", the encoded key, "=" and the encoded value.
    static void addQueryParameter(QString &url, const QString &key, const QString &value);
    // Appends a query fragment as it is, after its separator.
    static void addRawQuery(QString &url, const QString &fragment);

    // A value stored on the worker so that its reply can be told from other replies. No default
    // member initializer: the struct is used in a default argument inside this class, which
    // clang refuses; an empty brace list still leaves the name null.
    struct Tag
    {
        const char *name;
        QVariant value;
    };
    enum class Headers
    {
        Default,
        None,
    };

    // How a list operation's records are made: one per element of the body's array.
    using MakeRecord = OXObject *(*)(const QJsonObject &element);
    // The reading of a list answer that may happen before its announcement, off the GUI thread.
    // No default member initializers, as for Tag; an empty brace list reads nothing.
    struct Reading
    {
        MakeRecord make;
        int companion; // the method index of the success signal
    };

    // Sends input through a new worker whose reply reaches handler on this client. Answers are
    // announced in the order they arrive, each once it has been read.
    template <typename Client>
    void send(OXHttpRequestInput &input, void (Client::*handler)(OXHttpRequestWorker *), const Tag &tag = {},
              Headers headers = Headers::Default, const Reading &reading = {})
    {
        auto *worker = new OXHttpRequestWorker(nullptr);
        if (tag.name)
            worker->setProperty(tag.name, tag.value);
        if (headers == Headers::Default) {
            for (auto it = defaultHeaders.cbegin(); it != defaultHeaders.cend(); ++it)
                input.headers.insert(it.key(), it.value());
        }
        auto *client = static_cast<Client *>(this);
        connect(worker, &OXHttpRequestWorker::on_execution_finished, this,
                [this, client, handler, reading](OXHttpRequestWorker *finished) {
                    received(
                        finished, [client, handler, finished] { (client->*handler)(finished); }, reading);
                });
        // The handler frees the worker; when the client is gone before the reply, nobody would.
        const QPointer<QObject> owner(this);
        connect(worker, &OXHttpRequestWorker::on_execution_finished, worker, [owner, worker] {
            if (owner.isNull())
                worker->deleteLater();
        });
        ++open;
        worker->execute(&input);
    }

    // The same for an operation whose answer is a list of records, announced by `success`: a
    // long answer is read off the GUI thread before it is announced.
    template <typename Client, typename Record, typename... Extra>
    void sendList(OXHttpRequestInput &input, void (Client::*handler)(OXHttpRequestWorker *),
                  void (Client::*success)(QList<Record *> *, Extra...), const Tag &tag = {})
    {
        send(input, handler, tag, Headers::Default,
             Reading{&makeRecord<Record>, QMetaMethod::fromSignal(success).methodIndex()});
    }

    // The outcome of a finished worker as the handler copies it; both error signals get a
    // reference to this one copy of the error text. Only a 2xx answer succeeds: the network
    // library reports a redirect (or any other status it has no error for) as "no error".
    struct Outcome
    {
        explicit Outcome(const OXHttpRequestWorker *worker);
        bool failed() const { return error_type != QNetworkReply::NoError; }
        // A successful answer whose body is not what the operation reads fails as unreadable.
        void setUnreadable();

        QNetworkReply::NetworkError error_type;
        QString error_str;
    };

    // Gives a result to a holder that frees it when control next returns to the event loop.
    template <typename T>
    static T hold(T result)
    {
        (new OXQObjectWrapper<T>(result))->deleteLater();
        return result;
    }

    // The one JSON parse of a body; a null document when the body is no JSON at all (nested
    // too deep or holding a number out of range included). Malformed UTF-8 in it reads as
    // replacement characters, as the text would.
    static QJsonDocument parseBody(const QByteArray &body);
    // The body's top-level array or object. The body of a successful answer that is not one
    // makes the outcome fail as unreadable; an error body is read as far as it goes.
    static QJsonArray bodyArray(const QByteArray &body, Outcome &outcome);
    static QJsonObject bodyObject(const QByteArray &body, Outcome &outcome);

    // What reading a list answer made: the records, whether the body was a JSON array at all,
    // and the companion's parts. It frees the records it still owns.
    struct ReadList
    {
        ReadList() = default;
        ReadList(const ReadList &) = delete;
        ReadList &operator=(const ReadList &) = delete;
        ~ReadList();

        QList<OXObject *> records;
        bool isArray = false;
        QVector<std::shared_ptr<void>> parts;
    };
    // Parses the body and makes a record of each element of its top-level array, in slices
    // that run in parallel on the global thread pool (the calling thread takes its share), and
    // gives each slice to the companion, if any. Any thread.
    struct Companion
    {
        ListCompanion slice;
        ListJoin join;
    };
    static std::shared_ptr<ReadList> readList(const QByteArray &body, MakeRecord make,
                                              const Companion &companion);

    template <typename Record>
    static OXObject *makeRecord(const QJsonObject &element)
    {
        auto *record = new Record(OXForReading());
        record->fromJsonObject(element);
        return record;
    }

private:
    // One received answer, waiting for its reading or for the answers before it.
    struct Answer
    {
        OXHttpRequestWorker *worker = nullptr;
        std::function<void()> announce;
        bool ready = false;
        std::shared_ptr<ReadList> read;
    };

    void received(OXHttpRequestWorker *worker, std::function<void()> announce, const Reading &reading);
    // Announces the answers at the head of the queue that are ready, in order.
    void announceReady();
    // One answer has been announced; a retired client that owes none goes.
    void answered();
    // The list the answer being announced read ahead, or one read now (handlers invoked
    // directly, short answers); kept with the answer for answeringParts().
    std::shared_ptr<ReadList> readFor(const OXHttpRequestWorker *worker, MakeRecord make, int companion);
    // Holds the records until control returns to the event loop; a long list is then freed
    // off the GUI thread.
    static void holdRecords(QList<OXObject *> records);

    int open = 0;
    bool retired = false;
    QVector<std::shared_ptr<Answer>> queue;
    // Innermost last: a receiver's modal box lets another answer be announced meanwhile.
    QVector<std::shared_ptr<Answer>> announcing;
    QHash<int, Companion> companions;

protected:
    // One record per element of the body's top-level array, announced by `success`; the list
    // and its records are held.
    template <typename Record, typename Client, typename... Extra>
    QList<Record *> *recordList(const OXHttpRequestWorker *worker, Outcome &outcome,
                                void (Client::*success)(QList<Record *> *, Extra...))
    {
        const std::shared_ptr<ReadList> read =
            readFor(worker, &makeRecord<Record>, QMetaMethod::fromSignal(success).methodIndex());
        if (!read->isArray)
            outcome.setUnreadable();
        auto *list = hold(new QList<Record *>());
        list->reserve(read->records.size());
        for (OXObject *record : qAsConst(read->records))
            list->append(static_cast<Record *>(record));
        holdRecords(std::move(read->records));
        read->records.clear();
        return list;
    }

    // One record of the named type filled from the body's top-level object, held.
    template <typename Record>
    static Record *record(const QByteArray &body, const char *typeName, Outcome &outcome)
    {
        const QJsonObject object = bodyObject(body, outcome);
        auto *result = static_cast<Record *>(static_cast<OXObject *>(create(QString::fromLatin1(typeName))));
        if (result != nullptr)
            result->fromJsonObject(object);
        return hold(result);
    }

    // Frees the worker at the next turn of the event loop, then emits the success signal or
    // the error signal followed by the full error signal.
    template <typename Client, typename Result, typename... TagValue>
    void announce(OXHttpRequestWorker *worker, Outcome &outcome, Result summary,
                  void (Client::*success)(Result, TagValue...),
                  void (Client::*error)(Result, QNetworkReply::NetworkError, QString &, TagValue...),
                  void (Client::*fullError)(OXHttpRequestWorker *, QNetworkReply::NetworkError, QString &,
                                            TagValue...),
                  TagValue... tag)
    {
        auto *client = static_cast<Client *>(this);
        worker->deleteLater();
        if (outcome.failed()) {
            (client->*error)(summary, outcome.error_type, outcome.error_str, tag...);
            (client->*fullError)(worker, outcome.error_type, outcome.error_str, tag...);
        } else {
            (client->*success)(summary, tag...);
        }
    }

    // The same for an operation without a result.
    template <typename Client>
    void announce(OXHttpRequestWorker *worker, Outcome &outcome, void (Client::*success)(),
                  void (Client::*error)(QNetworkReply::NetworkError, QString &),
                  void (Client::*fullError)(OXHttpRequestWorker *, QNetworkReply::NetworkError, QString &))
    {
        auto *client = static_cast<Client *>(this);
        worker->deleteLater();
        if (outcome.failed()) {
            (client->*error)(outcome.error_type, outcome.error_str);
            (client->*fullError)(worker, outcome.error_type, outcome.error_str);
        } else {
            (client->*success)();
        }
    }

    // The list form in one call: read, hold, announce.
    template <typename Record, typename Client, typename... TagValue>
    void announceList(OXHttpRequestWorker *worker, void (Client::*success)(QList<Record *> *, TagValue...),
                      void (Client::*error)(QList<Record *> *, QNetworkReply::NetworkError, QString &,
                                            TagValue...),
                      void (Client::*fullError)(OXHttpRequestWorker *, QNetworkReply::NetworkError, QString &,
                                                TagValue...),
                      TagValue... tag)
    {
        Outcome outcome(worker);
        announce(worker, outcome, recordList(worker, outcome, success), success, error, fullError, tag...);
    }

    // The single-record form in one call.
    template <typename Record, typename Client>
    void announceRecord(OXHttpRequestWorker *worker, const char *typeName, void (Client::*success)(Record *),
                        void (Client::*error)(Record *, QNetworkReply::NetworkError, QString &),
                        void (Client::*fullError)(OXHttpRequestWorker *, QNetworkReply::NetworkError,
                                                  QString &))
    {
        Outcome outcome(worker);
        announce(worker, outcome, record<Record>(worker->response, typeName, outcome), success, error,
                 fullError);
    }
};

} // namespace Oxvel
