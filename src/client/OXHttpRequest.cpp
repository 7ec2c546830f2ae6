/*
 * Turns an OXHttpRequestInput into a network request, sends it and gathers the answer for whoever
 * listens to on_execution_finished. execute resets the results, settles the layout, encodes
 * variables and files, sets headers and starts the reply; the reply's signals then fill response
 * until on_manager_finished settles error and status and emits. The timeout and the size limit
 * both end a request through abortReply, and the reason left in aborted decides what the finish
 * handler reports. A worker has one buffer, one timer and one pending reply, so a request must
 * finish before the next execute.
 */
#include "OXHttpRequest.h"

#include "OXTextLimits.h"
#include "oxvelconfig.h"
#include "platform/crashreport/crashreporter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QtGlobal>

namespace Oxvel {

namespace {

const QByteArray kCrlf = QByteArrayLiteral("\r\n");

// Both limits are shared by the workers; a change applies to requests started after it.
int g_transferTimeoutMs = OXHttpRequestWorker::DEFAULT_TRANSFER_TIMEOUT_MS;
qint64 g_maxResponseBytes = OXHttpRequestWorker::defaultMaxResponseBytes();

// Compares ASCII ranges directly, so the result does not depend on the locale and the bytes of a
// non-ASCII character never pass.
bool isPlainAlnum(uchar byte)
{
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

} // namespace

OXHttpRequestInput::OXHttpRequestInput()
{
    initialize();
}

OXHttpRequestInput::OXHttpRequestInput(QString v_url_str, QString v_http_method)
{
    initialize();
    url = std::move(v_url_str);
    method = std::move(v_http_method);
}

// Resets the layout, URL and method; vars, headers, files and body are left as they are.
void OXHttpRequestInput::initialize()
{
    layout = NotSet;
    url.clear();
    method = QStringLiteral("GET");
}

// A second value for the same key replaces the first.
void OXHttpRequestInput::add_var(QString key, QString value)
{
    vars[key] = std::move(value);
}

// While null, requests keep Qt's own default. execute copies what it points to, and nothing here
// deletes it.
QSslConfiguration *OXHttpRequestWorker::sslDefaultConfiguration = nullptr;

void OXHttpRequestWorker::setTransferTimeout(int milliseconds)
{
    g_transferTimeoutMs = milliseconds;
}

int OXHttpRequestWorker::transferTimeout()
{
    return g_transferTimeoutMs;
}

qint64 OXHttpRequestWorker::defaultMaxResponseBytes()
{
    // Widening comes before the multiplication: 2048 MB is 2147483648 bytes, one more than a
    // 32-bit int holds.
    return qint64(OxvelConfig::kMaxResponseMegabytes) * 1024 * 1024;
}

void OXHttpRequestWorker::setMaxResponseBytes(qint64 bytes)
{
    g_maxResponseBytes = bytes;
}

qint64 OXHttpRequestWorker::maxResponseBytes()
{
    return g_maxResponseBytes;
}

OXHttpRequestWorker::OXHttpRequestWorker(QObject *parent)
    : QObject(parent)
    , error_type(QNetworkReply::NoError)
    , manager(new QNetworkAccessManager(this))
    , timeoutTimer(new QTimer(this))
{
    // The multipart boundary draws from this generator; its sequence restarts per worker.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(static_cast<uint>(QDateTime::currentSecsSinceEpoch()));
    QT_WARNING_POP
    qRegisterMetaType<QNetworkReply *>("QNetworkReply*");
    // The manager reports each finished reply, so the handler needs no connection per request.
    connect(manager, &QNetworkAccessManager::finished, this, &OXHttpRequestWorker::on_manager_finished);

    timeoutTimer->setSingleShot(true);
    connect(timeoutTimer, &QTimer::timeout, this, [this] { abortReply(Abort::TimedOut); });
}

OXHttpRequestWorker::~OXHttpRequestWorker() = default;

// Builds a quoted ASCII form and, where that loses something, adds a percent-encoded UTF-8 form.
// For filename and a/b the slash is dropped from the first form, giving filename="ab";
// filename*=utf-8''a%2Fb.
QString OXHttpRequestWorker::http_attribute_encode(QString attribute_name, QString input)
{
    const QByteArray bytes = input.toUtf8();
    QString plain;
    bool extended = false;
    for (const char c : bytes) {
        const uchar byte = static_cast<uchar>(c);
        if (byte == '\\' || byte == '/' || byte < 0x20 || byte >= 0x7F) {
            extended = true;
            continue;
        }
        if (byte == '"')
            plain += QLatin1String("\\\"");
        else
            plain += QLatin1Char(static_cast<char>(byte));
    }
    // An empty input, or one whose bytes were all dropped, gets the extended form too.
    if (plain.isEmpty())
        extended = true;

    // Both values go through one arg call, so a %2 inside the name or text is not taken for a
    // placeholder.
    QString result = QStringLiteral("%1=\"%2\"").arg(attribute_name, plain);
    if (!extended)
        return result;
    QString encoded;
    for (const char c : bytes) {
        const uchar byte = static_cast<uchar>(c);
        if (isPlainAlnum(byte))
            encoded += QLatin1Char(static_cast<char>(byte));
        else
            encoded += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return result + QStringLiteral("; %1*=utf-8''%2").arg(attribute_name, encoded);
}

// Lays out a boundary line, headers, a blank line and the data for every variable, then the same
// for the files. The boundary passed in must be the one execute puts in the Content-Type header.
QByteArray OXHttpRequestWorker::multipartBody(OXHttpRequestInput *input, const QString &boundary)
{
    const QByteArray dashBoundary = "--" + boundary.toUtf8();
    QByteArray content;
    for (auto it = input->vars.cbegin(); it != input->vars.cend(); ++it) {
        content += dashBoundary + kCrlf;
        content += "Content-Disposition: form-data; " +
                   http_attribute_encode(QStringLiteral("name"), it.key()).toUtf8() + kCrlf;
        // The first line break ends the header, the second is the blank line that separates
        // headers from the value.
        content += "Content-Type: text/plain" + kCrlf + kCrlf;
        content += it.value().toUtf8() + kCrlf;
    }

    for (OXHttpRequestInputFileElement &element : input->files) {
        // An entry without a path or field name, or whose file cannot be opened, is left out
        // silently and the rest is still sent.
        if (element.local_path.isEmpty() || element.field_name.isEmpty())
            continue;
        const QFileInfo info(element.local_path);
        if (!info.exists() || !info.isFile() || !info.isReadable())
            continue;
        QFile file(element.local_path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The name taken from the path is written back into the input: /tmp/a.txt gives a.txt.
        if (element.file_name.isEmpty())
            element.file_name = info.fileName().isEmpty() ? QStringLiteral("file") : info.fileName();

        content += dashBoundary + kCrlf;
        content += QStringLiteral("Content-Disposition: form-data; %1; %2")
                       .arg(http_attribute_encode(QStringLiteral("name"), element.field_name),
                            http_attribute_encode(QStringLiteral("filename"), element.file_name))
                       .toUtf8() +
                   kCrlf;
        if (!element.mime_type.isEmpty())
            content += "Content-Type: " + element.mime_type.toUtf8() + kCrlf;
        content += "Content-Transfer-Encoding: binary" + kCrlf + kCrlf;
        // The whole file is held in memory as part of the body.
        content += file.readAll() + kCrlf;
        file.close();
    }

    // The trailing dashes mark the end of the body; with no parts this line is all of it.
    content += dashBoundary + "--";
    return content;
}

// Starts the request and returns at once. It changes input in place (layout, URL, file names), and
// a query layout adds its pairs to the URL on every call, so give each request its own input.
// Nothing refers to input after the return.
void OXHttpRequestWorker::execute(OXHttpRequestInput *input)
{
    response.clear();
    error_str.clear();
    error_type = QNetworkReply::NoError;
    http_status = 0;
    aborted = Abort::None;
    // Copied so that one request keeps one limit, which the error text also names.
    maxBytes = g_maxResponseBytes;
    QByteArray content;
    bool formData = false;
    QString boundary;

    // Files can only travel as parts, so they override a layout the caller chose.
    if (!input->files.isEmpty())
        input->layout = Multipart;
    if (input->layout == NotSet) {
        const bool queryMethod =
            input->method == QLatin1String("GET") || input->method == QLatin1String("HEAD");
        input->layout = queryMethod ? Query : UrlEncoded;
    }

    if ((input->layout == Query || input->layout == UrlEncoded) && !input->vars.isEmpty()) {
        formData = true;
        QByteArray pairs;
        for (auto it = input->vars.cbegin(); it != input->vars.cend(); ++it) {
            if (!pairs.isEmpty())
                pairs += '&';
            // Encoding key and value separately keeps an & or = inside them from splitting a pair:
            // a=1 and b="x y" give a=1&b=x%20y.
            pairs += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
        }
        if (input->layout == Query) {
            // A URL that already has a query gets the pairs appended to it.
            input->url += (input->url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
                          QString::fromLatin1(pairs);
        } else {
            content = pairs;
        }
    }

    if (input->layout == Multipart) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        const int draw = qrand();
        QT_WARNING_POP
        boundary =
            QStringLiteral("__-----------------------%1%2").arg(QDateTime::currentSecsSinceEpoch()).arg(draw);
        content = multipartBody(input, boundary);
    }

    // A body given by the caller wins over content built from variables or files.
    if (!input->body.isEmpty())
        content = input->body;

    QNetworkRequest request(QUrl(input->url, QUrl::TolerantMode));
    // A redirect is an answer of its own, never a reason to send the request (and its token)
    // somewhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (sslDefaultConfiguration)
        request.setSslConfiguration(*sslDefaultConfiguration);

    request.setRawHeader("User-Agent", "OpenAPI-Generator/1.0.0/cpp-qt5");
    // Set after User-Agent, so a caller's header of that name replaces it; a Content-Type set
    // below in turn replaces the caller's.
    for (auto it = input->headers.cbegin(); it != input->headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());

    if (input->layout == Multipart) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("multipart/form-data; boundary=") + boundary);
    } else if (formData) {
        // Query pairs went into the URL, so they need no Content-Type.
        if (input->layout == UrlEncoded)
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QStringLiteral("application/x-www-form-urlencoded"));
    } else if (!content.isEmpty()) {
        // Without parts or form pairs, content can only be the caller's body, which is announced
        // as JSON.
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    } else if (input->layout == UrlEncoded) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
    }

    // The comparison is case-sensitive; other names go out as custom requests, spelled as given.
    const QString &method = input->method;
    QNetworkReply *reply = nullptr;
    if (method == QLatin1String("GET"))
        reply = manager->get(request);
    else if (method == QLatin1String("POST"))
        reply = manager->post(request, content);
    else if (method == QLatin1String("PUT"))
        reply = manager->put(request, content);
    else if (method == QLatin1String("HEAD"))
        reply = manager->head(request);
    else if (method == QLatin1String("DELETE"))
        reply = manager->deleteResource(request);
    else
        reply = manager->sendCustomRequest(request, method.toLatin1(), content);

    pendingReply = reply;
    if (reply && !reply->isFinished()) {
        // Started once and not renewed by progress, so it bounds the whole transfer, not a pause
        // in it. Zero would fire almost at once rather than mean no limit.
        timeoutTimer->start(g_transferTimeoutMs);
        // The declared length refuses an oversized answer before its body arrives; the bytes
        // received refuse one that declares none.
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
            // A missing length reads as 0 and passes the check.
            checkSize(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        });
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this](qint64 received, qint64) { checkSize(received); });
        // Taken as it arrives: the copy of a long body in one go at the end held the window.
        connect(reply, &QIODevice::readyRead, this, [this, reply] {
            if (aborted == Abort::None)
                response.append(reply->readAll());
        });
    }
}

// An answer of exactly maxBytes is accepted. Once a reason is set it stays, and the reply is not
// aborted twice.
void OXHttpRequestWorker::checkSize(qint64 bytes)
{
    if (bytes > maxBytes && aborted == Abort::None)
        abortReply(Abort::TooLarge);
}

void OXHttpRequestWorker::abortReply(Abort reason)
{
    // Must come before abort, which can run on_manager_finished before it returns, and that
    // handler reads the reason.
    aborted = reason;
    if (pendingReply)
        pendingReply->abort();
}

void OXHttpRequestWorker::on_manager_finished(QNetworkReply *reply)
{
    // A timer left running could abort a later request.
    timeoutTimer->stop();
    pendingReply.clear();
    error_type = reply->error();
    // Takes what readyRead has not yet delivered; after an abort the partial body is dropped
    // instead.
    if (reply->isOpen() && aborted == Abort::None)
        response.append(reply->readAll());
    else
        response = QByteArray();
    // Appending grows the buffer by doubling; a long body is held until it has been read.
    response.squeeze();
    error_str = reply->errorString();
    // Stays 0 when no HTTP status was received.
    http_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The abort itself shows up as a cancelled operation, so the real cause replaces that error
    // and text.
    if (aborted == Abort::TimedOut) {
        error_type = QNetworkReply::TimeoutError;
        error_str = tr("The request timed out");
    } else if (aborted == Abort::TooLarge) {
        error_type = QNetworkReply::UnknownContentError;
        error_str = tr("The service sent an answer larger than %1 MB, which was not read")
                        .arg(maxBytes / (1024 * 1024));
    }
    // Deletion waits for the event loop, because the reply is still emitting its signal and is
    // used below.
    reply->deleteLater();

    // The network library's server-side group: HTTP 500 and above.
    if (error_type >= QNetworkReply::InternalServerError)
        reportServerFailure(reply);

    // Comes last, so a listener finds the results complete and may start the next request from its
    // slot.
    emit on_execution_finished(this);
}

// Reached for Qt error codes from 401 (InternalServerError) up, so the timeout (4) and oversize
// (299) codes set above are not reported.
void OXHttpRequestWorker::reportServerFailure(QNetworkReply *reply)
{
    const QString urlKey = QStringLiteral("url");
    const QString responseKey = QStringLiteral("response");
    CrashReporter::setExtra(urlKey, reply->url().toString());
    // The report keeps the head of the body and its size, not a body of any length.
    CrashReporter::setExtra(responseKey, OXTextLimits::loggedBody(response));
    QJsonObject event = CrashReporter::newEvent();
    event.insert(QStringLiteral("exception"),
                 CrashReporter::newException(QStringLiteral("Request failed: %1").arg(int(error_type)),
                                             OXTextLimits::logged(error_str)));
    CrashReporter::captureEvent(event);
    // The extras outlive the event, so they are removed to keep this URL and body out of later
    // reports.
    CrashReporter::removeExtra(urlKey);
    CrashReporter::removeExtra(responseKey);
}

} // namespace Oxvel
