#pragma once

#include "fakerequest.h"

#include <QObject>

#include <functional>

class QTcpSocket;

namespace OxvelTest {

// What the service answers to one request, and how it goes out on the wire.
struct FakeResponse
{
    int status = 200;
    FakeHeaders headers;
    QByteArray body;
    bool chunked = false;
    // Written in pieces of chunkSize bytes with this pause between them (0: all at once).
    int chunkDelayMs = 0;
    int chunkSize = 16 * 1024;
    int delayMs = 0;
    bool holdOpen = false;
    bool dropConnection = false;
    bool closeAfter = false;
    // 0 or more: only the head and this many body bytes go out, then the connection is held.
    int stallAfterBytes = -1;

    // A response whose body is JSON (Content-Type application/json).
    static FakeResponse json(int status, const QByteArray &body);
};

// One HTTP/1.1 connection: parses requests (pipelined ones too), hands them to the handler one
// after the other and writes each answer before the next request is looked at.
class FakeHttpConnection : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const FakeRequest &)>;

    FakeHttpConnection(QTcpSocket *socket, int id, Handler handler, QObject *parent = nullptr);
    ~FakeHttpConnection() override;

    // Waiting on a holdOpen answer.
    bool isHeld() const { return m_held; }
    void close();

signals:
    void finished();

private:
    enum class Parse
    {
        NeedMore,
        Complete,
        Bad
    };

    Parse parseNext(FakeRequest *request);
    void processPending();
    void respond(const FakeResponse &response, bool keepAlive);
    void writePiece();
    void responseDone();

    QTcpSocket *m_socket;
    int m_id;
    Handler m_handler;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_inLoop = false;
    bool m_held = false;
    bool m_closing = false;
    // The answer being written piece by piece.
    QList<QByteArray> m_pieces;
    int m_pieceDelayMs = 0;
    bool m_closeAfterResponse = false;
};

// The reason phrase of an HTTP status.
QByteArray reasonPhrase(int status);

} // namespace OxvelTest
