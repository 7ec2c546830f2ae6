#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>

class QTimer;

namespace Oxvel {

// One file part of a multipart request.
class OXHttpRequestInputFileElement
{
public:
    QString field_name;
    QString local_path;
    QString file_name; // filled from the local file's name when empty
    QString mime_type; // the part's Content-Type line is left out when empty
};

// How the variables travel; NotSet lets execute() choose by method.
enum VarLayout
{
    NotSet = 0,
    Query = 1,
    UrlEncoded = 2,
    Multipart = 3,
};

// One request, owned by its caller; it may go as soon as execute() has returned.
class OXHttpRequestInput
{
public:
    QString url;
    QString method;
    VarLayout layout;
    QMap<QString, QString> vars;
    QMap<QString, QString> headers;
    QList<OXHttpRequestInputFileElement> files;
    QByteArray body; // when not empty, sent in place of whatever the variables give

    OXHttpRequestInput();
    OXHttpRequestInput(QString v_url_str, QString v_http_method);
    void initialize();
    void add_var(QString key, QString value);
};

// Carries one request through a network access manager of its own and keeps the outcome.
// Every request ends: a reply that takes longer than the transfer time-out is aborted and
// reported as QNetworkReply::TimeoutError. An answer larger than the response ceiling is
// aborted as soon as its size shows (declared or received) and reported as
// QNetworkReply::UnknownContentError, its body left empty. Redirects are never followed.
class OXHttpRequestWorker : public QObject
{
    Q_OBJECT

public:
    QByteArray response;
    QNetworkReply::NetworkError error_type;
    QString error_str;
    // The HTTP status of the answer; 0 when no HTTP answer arrived (the error value alone
    // tells success from failure, so a redirect reads as "no error" there).
    int http_status = 0;

    // Applied to every request when set; nothing in the application sets it.
    static QSslConfiguration *sslDefaultConfiguration;

    static constexpr int DEFAULT_TRANSFER_TIMEOUT_MS = 60000;
    // The time-out of the requests executed afterwards (tests shorten it).
    static void setTransferTimeout(int milliseconds);
    static int transferTimeout();

    // The largest body read, in bytes (deployment setting OXVEL_MAX_RESPONSE_MB); applies to
    // the requests executed afterwards (tests lower it).
    static qint64 defaultMaxResponseBytes();
    static void setMaxResponseBytes(qint64 bytes);
    static qint64 maxResponseBytes();

    explicit OXHttpRequestWorker(QObject *parent = nullptr);
    ~OXHttpRequestWorker() override;

    // A header parameter in the form of RFC 5987: name="plain", plus name*=utf-8''... when the
    // value holds bytes the plain form cannot carry.
    QString http_attribute_encode(QString attribute_name, QString input);
    void execute(OXHttpRequestInput *input);

signals:
    void on_execution_finished(OXHttpRequestWorker *worker);

private:
    QNetworkAccessManager *manager;
    QPointer<QNetworkReply> pendingReply;
    QTimer *timeoutTimer;
    // Why the worker aborted its reply, if it did.
    enum class Abort
    {
        None,
        TimedOut,
        TooLarge,
    };
    Abort aborted = Abort::None;
    qint64 maxBytes = 0;

    void abortReply(Abort reason);
    void checkSize(qint64 bytes);

    QByteArray multipartBody(OXHttpRequestInput *input, const QString &boundary);
    void reportServerFailure(QNetworkReply *reply);

private slots:
    void on_manager_finished(QNetworkReply *reply);
};

} // namespace Oxvel
