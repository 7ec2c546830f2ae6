#pragma once

#include "OXHelpers.h"
#include "OXHttpRequest.h"
#include "OXModelFactory.h"
#include "OXQObjectWrapper.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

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
    // The owner has replaced this client: it frees itself once it is idle, at once or after
    // it has announced the last answer it owes, so that answer still reaches its receivers.
    void retire();
    bool isRetired() const { return retired; }
    // The worker whose answer is being announced right now (null outside an announcement);
    // a receiver reads the request's tags from it.
    const OXHttpRequestWorker *answering() const
    {
        return announcing.isEmpty() ? nullptr : announcing.last();
    }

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

    // Sends input through a new worker whose reply reaches handler on this client.
    template <typename Client>
    void send(OXHttpRequestInput &input, void (Client::*handler)(OXHttpRequestWorker *), const Tag &tag = {},
              Headers headers = Headers::Default)
    {
        auto *worker = new OXHttpRequestWorker(nullptr);
        if (tag.name)
            worker->setProperty(tag.name, tag.value);
        if (headers == Headers::Default) {
            for (auto it = defaultHeaders.cbegin(); it != defaultHeaders.cend(); ++it)
                input.headers.insert(it.key(), it.value());
        }
        // Around the handler: the worker being answered, then the count of open requests.
        connect(worker, &OXHttpRequestWorker::on_execution_finished, this,
                [this](OXHttpRequestWorker *finished) { announcing.append(finished); });
        connect(worker, &OXHttpRequestWorker::on_execution_finished, static_cast<Client *>(this), handler);
        connect(worker, &OXHttpRequestWorker::on_execution_finished, this, [this] { answered(); });
        // The handler frees the worker; when the client is gone before the reply, nobody would.
        connect(worker, &OXHttpRequestWorker::on_execution_finished, worker, &QObject::deleteLater);
        ++open;
        worker->execute(&input);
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

private:
    // One answer has been announced; a retired client that owes none goes.
    void answered();

    int open = 0;
    bool retired = false;
    // Innermost last: a receiver's modal box lets another answer be announced meanwhile.
    QVector<const OXHttpRequestWorker *> announcing;

protected:
    // One record per element of the body's top-level array; each record and the list are held.
    template <typename Record>
    static QList<Record *> *recordList(const QByteArray &body, Outcome &outcome)
    {
        auto *list = hold(new QList<Record *>());
        const QJsonArray elements = bodyArray(body, outcome);
        for (const QJsonValue &element : elements) {
            auto *record = hold(new Record(OXForReading()));
            record->fromJsonObject(element.toObject());
            list->append(record);
        }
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

    // The list form in one call: parse, hold, announce.
    template <typename Record, typename Client>
    void announceList(OXHttpRequestWorker *worker, void (Client::*success)(QList<Record *> *),
                      void (Client::*error)(QList<Record *> *, QNetworkReply::NetworkError, QString &),
                      void (Client::*fullError)(OXHttpRequestWorker *, QNetworkReply::NetworkError,
                                                QString &))
    {
        Outcome outcome(worker);
        announce(worker, outcome, recordList<Record>(worker->response, outcome), success, error, fullError);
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
