/*
 * Turns the keychain library's asynchronous jobs into blocking calls: setValue and removeValue
 * each hand a job to runJob, which waits in a nested event loop, where other slots may run, and
 * only logs the outcome.
 */
#include "keychainmanager.h"

#include <qt5keychain/keychain.h>

#include <QDebug>
#include <QEventLoop>
#include <QTimer>

const QString KeychainManager::SERVICE_NAME = QStringLiteral("com.oxvelworks.oxveldesktop");

KeychainManager *KeychainManager::GetInstance()
{
    static KeychainManager instance;
    return &instance;
}

void KeychainManager::setValue(const QString &key, const QString &text)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    job->setTextData(text);
    runJob(job, "Storing keychain failed:", "Key stored successfully in keychain");
}

void KeychainManager::removeValue(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(key);
    runJob(job, "Removing keychain failed:", "Key removed successfully in keychain");
}

void KeychainManager::runJob(QKeychain::Job *job, const char *failureText, const char *successText)
{
    // A secret never goes to a plaintext file, whatever the store answers.
    job->setInsecureFallback(false);
    // Keeps the job alive so error() can be read below.
    job->setAutoDelete(false);

    QEventLoop loop;
    bool finished = false;
    // With loop as context, the connection ends when this function returns, so a late finish never
    // touches these locals.
    connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(waitLimitMs);
    job->start();
    // If the job finished inside start(), its quit() came before exec() and had no effect;
    // entering the loop would wait out the limit.
    if (!finished)
        loop.exec();

    if (!finished) {
        qWarning() << "Keychain did not answer within" << waitLimitMs << "ms; the item is left as it was";
        // The job may still finish later; it then frees itself.
        job->setAutoDelete(true);
        return;
    }
    if (job->error() != QKeychain::NoError)
        qCritical() << failureText << job->errorString();
    else
        qDebug() << successText;
    job->deleteLater();
}
