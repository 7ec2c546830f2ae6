#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The upload thread of the crash-reporting client: sends the envelope files of one folder,
// oldest first, and deletes each one the service accepted. After a failure it waits (doubling
// the wait up to a cap) and tries again; files it could not send stay for a later run.
class EnvelopeUploader
{
public:
    struct Settings
    {
        QString folder;
        QString url;
        QByteArray authHeader; // X-Sentry-Auth value
        QByteArray userAgent;
        std::chrono::milliseconds retryDelay{5000};
        std::chrono::milliseconds maxRetryDelay{300000};
        std::chrono::milliseconds transferTimeout{30000};
        bool debug = false;
    };

    // The name suffix of a complete envelope file (files being written carry another one).
    static QString fileSuffix() { return QStringLiteral(".envelope"); }

    explicit EnvelopeUploader(Settings settings);
    // Stops the thread (see stop()).
    ~EnvelopeUploader();
    EnvelopeUploader(const EnvelopeUploader &) = delete;
    EnvelopeUploader &operator=(const EnvelopeUploader &) = delete;

    // A new file is queued: send it now unless a failure's wait is running.
    void wake();
    // Ends the thread: an upload in flight is abandoned at once, the file stays queued.
    void stop();

private:
    enum class Outcome
    {
        Sent,     // accepted: delete the file
        Rejected, // the service will never take it: delete the file
        Failed,   // try again later
        Stopped,
    };

    void run();
    Outcome upload(const QString &path);
    bool stopping();

    const Settings settings;
    void *multi = nullptr; // CURLM*, made and freed by this object; woken from stop()

    std::mutex mutex;
    std::condition_variable wakeUp;
    bool stopRequested = false;
    bool pending = true; // look at the folder at once: earlier runs may have left files
    std::thread thread;
};
