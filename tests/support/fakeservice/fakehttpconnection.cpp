/*
 * Speaks HTTP/1.x on one accepted socket. Incoming bytes collect in m_buffer; processPending()
 * cuts out one request at a time through parseNext(), asks the handler for an answer and passes it
 * to respond(), which queues the wire bytes for writePiece(). m_busy stays set from the moment a
 * request is taken until responseDone(), so pipelined requests are answered in order. m_closing
 * ends the processing for good.
 */
#include "fakehttpconnection.h"

#include <QTcpSocket>
#include <QTimer>

namespace OxvelTest {

namespace {

// Requests whose head grows beyond this are refused; nothing the app sends comes close.
constexpr int kMaxHeadBytes = 64 * 1024;
// Applies to the decoded body, whether sent in chunks or with a Content-Length.
constexpr qint64 kMaxBodyBytes = 64 * 1024 * 1024;

bool hasHeaderNamed(const FakeHeaders &headers, const QByteArray &name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

FakeResponse FakeResponse::json(int status, const QByteArray &body)
{
    FakeResponse response;
    response.status = status;
    response.body = body;
    response.headers = {{"Content-Type", "application/json"}};
    return response;
}

// A code not listed still gets a word, so the status line keeps its three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

FakeHttpConnection::FakeHttpConnection(QTcpSocket *socket, int id, Handler handler, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_id(id)
    , m_handler(std::move(handler))
{
    // The connection owns the socket from here on and deletes it with itself.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        m_buffer.append(m_socket->readAll());
        processPending();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, &FakeHttpConnection::finished);
}

FakeHttpConnection::~FakeHttpConnection() = default;

// Aborting a connected socket also emits disconnected, so finished() can arrive twice and its
// receiver must cope with that. The explicit emit covers a socket that was already disconnected.
void FakeHttpConnection::close()
{
    m_closing = true;
    m_socket->abort();
    emit finished();
}

// Takes one request off the front of the buffer. NeedMore leaves the request's bytes in place, and
// the next call parses them again from the start; only Complete removes them.
FakeHttpConnection::Parse FakeHttpConnection::parseNext(FakeRequest *request)
{
    // Blank lines between pipelined requests are tolerated, as RFC 7230 asks.
    while (m_buffer.startsWith("\r\n"))
        m_buffer.remove(0, 2);
    const int headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return m_buffer.size() > kMaxHeadBytes ? Parse::Bad : Parse::NeedMore;

    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1."))
        return Parse::Bad;
    request->method = requestLine.at(0);
    request->target = requestLine.at(1);
    request->version = requestLine.at(2);
    const int q = request->target.indexOf('?');
    request->path = q < 0 ? request->target : request->target.left(q);
    request->query = q < 0 ? QByteArray() : request->target.mid(q + 1);
    request->connection = m_id;
    request->headers.clear();
    for (int i = 1; i < lines.size(); ++i) {
        // Splitting at the line feed leaves a carriage return on these lines, except on the last,
        // which was cut before it.
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return Parse::Bad;
        request->headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    int pos = headEnd + 4;
    request->body.clear();
    // Chunked encoding is looked at first, so a Content-Length beside it is ignored. With neither
    // header the body is empty.
    if (request->header("Transfer-Encoding").toLower().contains("chunked")) {
        for (;;) {
            const int lineEnd = m_buffer.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return Parse::NeedMore;
            bool ok = false;
            // The size is hexadecimal and may be followed by extensions, which are dropped:
            // "1a;x=y" announces 26 bytes.
            const qint64 size =
                m_buffer.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0 || request->body.size() + size > kMaxBodyBytes)
                return Parse::Bad;
            pos = lineEnd + 2;
            if (size == 0) {
                // Trailers end with a blank line.
                const int trailerEnd = m_buffer.indexOf("\r\n", pos);
                if (trailerEnd < 0)
                    return Parse::NeedMore;
                pos = trailerEnd + 2;
                break;
            }
            // The 2 is the line break that closes the chunk's data.
            if (m_buffer.size() < pos + size + 2)
                return Parse::NeedMore;
            request->body.append(m_buffer.mid(pos, int(size)));
            pos += int(size) + 2;
        }
    } else if (request->hasHeader("Content-Length")) {
        bool ok = false;
        const qint64 length = request->header("Content-Length").toLongLong(&ok);
        if (!ok || length < 0 || length > kMaxBodyBytes)
            return Parse::Bad;
        if (m_buffer.size() < pos + length)
            return Parse::NeedMore;
        request->body = m_buffer.mid(pos, int(length));
        pos += int(length);
    }
    m_buffer.remove(0, pos);
    return Parse::Complete;
}

// respond() can finish within this loop and clear m_busy, and the loop then takes the next request
// itself. m_inLoop keeps a nested call from starting a second loop.
void FakeHttpConnection::processPending()
{
    if (m_inLoop)
        return;
    m_inLoop = true;
    while (!m_busy && !m_closing) {
        FakeRequest request;
        const Parse result = parseNext(&request);
        if (result == Parse::NeedMore)
            break;
        m_busy = true;
        if (result == Parse::Bad) {
            // After a malformed request the start of the next one is unknown, so the answer closes
            // the connection.
            FakeResponse bad = FakeResponse::json(400, R"({"error":"bad_request"})");
            respond(bad, false);
            break;
        }
        // HTTP/1.1 stays open unless told to close; older versions close unless asked to stay.
        const QByteArray connectionHeader = request.header("Connection").toLower();
        const bool keepAlive = request.version == "HTTP/1.1" ? !connectionHeader.contains("close")
                                                             : connectionHeader.contains("keep-alive");
        const FakeResponse response = m_handler(request);
        if (response.dropConnection) {
            m_closing = true;
            m_socket->disconnectFromHost();
            break;
        }
        // m_busy remains set, so this request gets no answer and later ones wait in the buffer.
        if (response.holdOpen) {
            m_held = true;
            break;
        }
        if (response.delayMs > 0) {
            // The timer is tied to this object, so it does not fire once the connection is
            // deleted.
            QTimer::singleShot(response.delayMs, this,
                               [this, response, keepAlive] { respond(response, keepAlive); });
            break;
        }
        respond(response, keepAlive);
    }
    m_inLoop = false;
}

void FakeHttpConnection::respond(const FakeResponse &response, bool keepAlive)
{
    const bool close = response.closeAfter || !keepAlive;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    // A Content-Length given by the handler is sent as it stands, even if it differs from the body
    // size.
    if (response.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!hasHeaderNamed(response.headers, "Content-Length"))
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    head += "\r\n";

    // A step of 0 would keep the loop below from ending.
    const int size = qMax(1, response.chunkSize);
    m_pieces.clear();
    m_pieces.append(head);
    // With a chunkSize of 16384, a body of 40000 bytes becomes pieces of 16384, 16384 and 7232;
    // chunked, the first is preceded by its size in hex, 4000.
    for (int pos = 0; pos < response.body.size(); pos += size) {
        const QByteArray piece = response.body.mid(pos, size);
        m_pieces.append(response.chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n"
                                         : piece);
    }
    if (response.chunked)
        m_pieces.append("0\r\n\r\n");
    // A negative value means no stall. The count starts after the head and includes the chunk size
    // lines.
    if (response.stallAfterBytes >= 0) {
        // The head and the first bytes of the body go out; the rest never does.
        QByteArray wire;
        for (const QByteArray &piece : qAsConst(m_pieces))
            wire += piece;
        m_pieces.clear();
        m_held = true;
        m_socket->write(wire.left(head.size() + response.stallAfterBytes));
        return;
    }
    m_pieceDelayMs = response.chunkDelayMs;
    m_closeAfterResponse = close;
    // Without a pause everything goes out in one write. The head is in the list even for an empty
    // body, so writePiece() has something to take.
    if (m_pieceDelayMs <= 0) {
        QByteArray all;
        for (const QByteArray &piece : qAsConst(m_pieces))
            all += piece;
        m_pieces = {all};
    }
    writePiece();
}

// If the client has gone, the rest is dropped and finished() comes from the disconnected signal
// instead.
void FakeHttpConnection::writePiece()
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(m_pieces.takeFirst());
    if (m_pieces.isEmpty()) {
        responseDone();
        return;
    }
    QTimer::singleShot(m_pieceDelayMs, this, &FakeHttpConnection::writePiece);
}

void FakeHttpConnection::responseDone()
{
    if (m_closeAfterResponse) {
        // Set before disconnecting, so that no buffered request is taken up any more.
        // disconnectFromHost() still sends what has been written.
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    m_busy = false;
    // Further pipelined requests may already wait in the buffer.
    if (!m_inLoop)
        QTimer::singleShot(0, this, &FakeHttpConnection::processPending);
}

} // namespace OxvelTest
