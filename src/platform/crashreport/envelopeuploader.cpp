/*
 * Drains a folder of envelope files over HTTP on a background thread owned by the uploader object.
 * Callers signal through two flags guarded by the mutex: run() sleeps until one is set, lists the
 * folder and passes the files to upload() one at a time. The returned Outcome decides whether the
 * file is deleted, the pass ends in a timed retry, or the thread exits. The curl multi handle is
 * reused for successive uploads and also lets stop() interrupt a transfer.
 */
#include "envelopeuploader.h"

#include <QDir>
#include <QFile>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>

namespace {

// Claims the whole block as consumed, because any other count makes curl abort with a write error;
// with no callback set, curl would write the response to stdout.
size_t discardBody(char *, size_t size, size_t count, void *)
{
    return size * count;
}

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// The thread starts last, since run() relies on the settings and the multi handle from its first
// pass.
EnvelopeUploader::EnvelopeUploader(Settings settings_)
    : settings(std::move(settings_))
{
    initCurlOnce();
    multi = curl_multi_init();
    thread = std::thread([this] { run(); });
}

// Joining comes first: upload() may be using the multi handle until the thread has ended.
EnvelopeUploader::~EnvelopeUploader()
{
    stop();
    if (multi)
        curl_multi_cleanup(static_cast<CURLM *>(multi));
}

void EnvelopeUploader::wake()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        pending = true;
    }
    wakeUp.notify_all();
}

// The flag is set before both signals, so whichever wait ends, on the condition variable or in
// curl_multi_poll, then sees it. A repeated call, such as the destructor's, finds the thread no
// longer joinable and skips the join.
void EnvelopeUploader::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = true;
    }
    wakeUp.notify_all();
    if (multi)
        curl_multi_wakeup(static_cast<CURLM *>(multi));
    if (thread.joinable())
        thread.join();
}

bool EnvelopeUploader::stopping()
{
    std::lock_guard<std::mutex> lock(mutex);
    return stopRequested;
}

void EnvelopeUploader::run()
{
    auto delay = settings.retryDelay;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            wakeUp.wait(lock, [this] { return stopRequested || pending; });
            if (stopRequested)
                return;
            // Cleared before the folder is listed, so a wake() during the pass sets it again and a
            // file missed by this listing gets another pass.
            pending = false;
        }

        const QDir folder(settings.folder);
        const QStringList files =
            folder.entryList({QLatin1Char('*') + fileSuffix()}, QDir::Files, QDir::Name);
        bool failed = false;
        for (const QString &name : files) {
            const QString path = folder.filePath(name);
            const Outcome outcome = upload(path);
            if (outcome == Outcome::Stopped)
                return;
            if (outcome == Outcome::Failed) {
                failed = true;
                break;
            }
            // Sent and Rejected both end here, so a refused file does not hold up those behind it.
            QFile::remove(path);
        }
        if (!failed) {
            delay = settings.retryDelay;
            continue;
        }

        // The service is unreachable or failing: wait, then look at the whole folder again.
        if (settings.debug)
            std::fprintf(stderr, "[crashreport] upload failed, next try in %lld ms\n",
                         static_cast<long long>(delay.count()));
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate ignores pending, so wake() does not cut this wait short. With the default
        // settings the waits are 5, 10, 20, 40, 80, 160 and then 300 seconds, as 320 exceeds the
        // cap.
        if (wakeUp.wait_for(lock, delay, [this] { return stopRequested; }))
            return;
        // Lets the next round pass its wait without a new wake().
        pending = true;
        delay = std::min(delay * 2, settings.maxRetryDelay);
    }
}

EnvelopeUploader::Outcome EnvelopeUploader::upload(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Outcome::Rejected; // vanished or unreadable: nothing left to send
    const QByteArray body = file.readAll();
    file.close();

    CURL *easy = curl_easy_init();
    if (!easy)
        return Outcome::Failed;
    const QByteArray url = settings.url.toUtf8();
    const QByteArray auth = "X-Sentry-Auth: " + settings.authHeader;
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/x-sentry-envelope");
    headers = curl_slist_append(headers, auth.constData());
    // A header without a value removes curl's own Expect, which could otherwise delay the body
    // while waiting for a 100 Continue.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // curl stores only this pointer, so body must outlive the transfer.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.userAgent.constData());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.transferTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discardBody);

    CURLM *m = static_cast<CURLM *>(multi);
    curl_multi_add_handle(m, easy);
    Outcome outcome = Outcome::Failed;
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
        if (stopping()) {
            outcome = Outcome::Stopped;
            break;
        }
        int running = 0;
        if (curl_multi_perform(m, &running) != CURLM_OK)
            break;
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(m, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (!done && running > 0)
            curl_multi_poll(m, nullptr, 0, 1000, nullptr);
        else if (!done)
            break;
    }
    if (done) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // A 404 drops the file, while 408, 429, 3xx, 5xx and transport errors leave the outcome at
        // Failed.
        if (result == CURLE_OK && status >= 200 && status < 300)
            outcome = Outcome::Sent;
        else if (result == CURLE_OK && status >= 400 && status < 500 && status != 408 && status != 429)
            outcome = Outcome::Rejected;
        if (settings.debug)
            std::fprintf(stderr, "[crashreport] upload of %s: %s, HTTP %ld\n",
                         QFile::encodeName(path).constData(), curl_easy_strerror(result), status);
    }
    curl_multi_remove_handle(m, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    return outcome;
}
