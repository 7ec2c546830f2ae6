#pragma once

#include <QString>

// A reporting DSN, "<scheme>://<public key>[:<secret>]@<host>[:port][/<path>]/<project>", and
// the upload address and authentication it gives.
class CrashReportDsn
{
public:
    // An invalid DSN for text that is not of the form above (only http and https are taken).
    static CrashReportDsn parse(const QString &text);

    bool isValid() const { return valid; }
    QString publicKey() const { return key; }
    QString projectId() const { return project; }

    // "<scheme>://<host>[:port][/<path>]/api/<project>/envelope/"
    QString envelopeUrl() const;
    // The X-Sentry-Auth value naming the client ("<name>/<version>") and the public key.
    QString authHeader(const QString &client) const;

private:
    bool valid = false;
    QString scheme;
    QString host;
    int port = -1;
    QString pathPrefix; // empty, or "/<path>" without a trailing slash
    QString key;
    QString project;
};
