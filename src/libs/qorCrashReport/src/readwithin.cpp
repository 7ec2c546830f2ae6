/*
 * Gathers a descriptor's bytes by alternating a bounded poll with one read, so a silent writer
 * cannot hold the caller past the limit.
 */
#include "readwithin.h"

#include <QElapsedTimer>

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qorCrashReport {

QByteArray readWithin(int fd, int timeoutMs, bool *closed)
{
    QByteArray input;
    QElapsedTimer clock;
    clock.start();
    bool ended = false;
    for (;;) {
        // Interrupted waits and small chunks share one budget: with 1000 ms given and 300 spent,
        // poll gets 700.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char chunk[8192];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // A read error also counts as closed.
        if (got <= 0) {
            ended = true;
            break;
        }
        input.append(chunk, int(got));
    }
    if (closed)
        *closed = ended;
    return input;
}

} // namespace qorCrashReport
