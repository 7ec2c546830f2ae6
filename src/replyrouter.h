#pragma once

#include "OXHttpRequest.h"
#include "apifailure.h"

#include <QDebug>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// What becomes of a reply that a replaced client (one made for an older token, or one the
// consumer has let go) delivers.
enum class ReplacedReply
{
    // Handled like the current client's.
    Handle,
    // Answers and failures are dropped.
    Drop,
    // Answers are handled, failures dropped: the current client has asked again.
    DropFailures,
    // Only its expired sign-ins are dropped: they were refused to the old token.
    DropAuthErrors,
    // Its expired sign-in sends the operation again on the current client; other failures
    // are handled.
    RetryAuthErrors,
};

// A consumer's current endpoint client and the routes of the operations it uses. Every route
// connects an operation's success signal and full error signal to the consumer's slots, on
// every client the consumer makes, and applies the operation's policy to the replies of
// replaced clients. A replaced client retires: it frees itself once it has announced the
// answers it still owes.
template <class Client>
class ReplyRouter
{
    template <typename T>
    struct NonDeduced
    {
        using type = T;
    };

public:
    explicit ReplyRouter(QObject *receiver)
        : receiver(receiver)
    {
    }
    ReplyRouter(const ReplyRouter &) = delete;
    ReplyRouter &operator=(const ReplyRouter &) = delete;
    // The consumer goes: the answers still owed to it are never delivered.
    ~ReplyRouter() { delete current; }

    Client *get() const { return current; }
    explicit operator bool() const { return current != nullptr; }
    Client *operator->() const { return current; }

    // Makes `fresh` the current client (null: none) and routes every operation on it; the
    // previous client retires.
    void reset(Client *fresh = nullptr)
    {
        if (current != nullptr)
            current->retire();
        current = fresh;
        if (fresh != nullptr) {
            for (const auto &setUp : setUps)
                setUp(fresh);
            for (const auto &connectTo : routes)
                connectTo(fresh);
        }
    }

    // Runs setUp on every client made current from now on, before its routes are connected.
    void setUpEachClient(std::function<void(Client *)> setUp) { setUps.push_back(std::move(setUp)); }

    // The client whose answer is being delivered to the receiver right now (null otherwise).
    Client *delivering() const { return deliveringNow; }

    // One operation, routed on every client made from now on: its answers go to onSuccess, its
    // failures to onFailure, both on the receiver; `retry` (RetryAuthErrors only) gets the
    // failure's tag.
    template <class Receiver, typename... Result, typename... Tag>
    void route(void (Client::*success)(Result...), void (Receiver::*onSuccess)(Result...),
               void (Client::*fullError)(Oxvel::OXHttpRequestWorker *, QNetworkReply::NetworkError, QString &,
                                         Tag...),
               void (Receiver::*onFailure)(Oxvel::OXHttpRequestWorker *, QNetworkReply::NetworkError,
                                           QString &, Tag...),
               ReplacedReply policy, typename NonDeduced<std::function<void(Tag...)>>::type retry = {})
    {
        auto *target = static_cast<Receiver *>(receiver);
        routes.push_back([=](Client *client) {
            QObject::connect(client, success, target, [=](Result... result) {
                if (client != current && policy == ReplacedReply::Drop) {
                    dropped();
                    return;
                }
                const Delivering delivering(deliveringNow, client);
                (target->*onSuccess)(result...);
            });
            QObject::connect(client, fullError, target,
                             [=](Oxvel::OXHttpRequestWorker *worker, QNetworkReply::NetworkError error,
                                 QString &errorText, Tag... tag) {
                                 if (client != current) {
                                     switch (replacedFailure(policy, worker, error, errorText)) {
                                     case Drop:
                                         dropped();
                                         return;
                                     case Retry:
                                         qDebug() << "Repeat the request of a replaced client";
                                         if (retry)
                                             retry(tag...);
                                         return;
                                     case Deliver:
                                         break;
                                     }
                                 }
                                 const Delivering delivering(deliveringNow, client);
                                 (target->*onFailure)(worker, error, errorText, tag...);
                             });
        });
    }

private:
    enum Fate
    {
        Deliver,
        Drop,
        Retry,
    };

    static Fate replacedFailure(ReplacedReply policy, Oxvel::OXHttpRequestWorker *worker,
                                QNetworkReply::NetworkError error, const QString &errorText)
    {
        switch (policy) {
        case ReplacedReply::Handle:
            return Deliver;
        case ReplacedReply::Drop:
        case ReplacedReply::DropFailures:
            return Drop;
        case ReplacedReply::DropAuthErrors:
            return ApiFailure::of(worker, error, errorText).authError ? Drop : Deliver;
        case ReplacedReply::RetryAuthErrors:
            return ApiFailure::of(worker, error, errorText).authError ? Retry : Deliver;
        }
        return Deliver;
    }

    static void dropped() { qDebug() << "Reply of a replaced client dropped"; }

    // Names the delivering client for the length of one delivery (deliveries nest under a
    // receiver's modal box).
    class Delivering
    {
    public:
        Delivering(Client *&slot, Client *client)
            : slot(slot)
            , previous(slot)
        {
            slot = client;
        }
        ~Delivering() { slot = previous; }
        Delivering(const Delivering &) = delete;
        Delivering &operator=(const Delivering &) = delete;

    private:
        Client *&slot;
        Client *previous;
    };

    QObject *receiver;
    Client *current = nullptr;
    Client *deliveringNow = nullptr;
    std::vector<std::function<void(Client *)>> setUps;
    std::vector<std::function<void(Client *)>> routes;
};
