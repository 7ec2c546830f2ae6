#pragma once

#include <QHash>
#include <QObject>

#include <memory>

// Holds a consumer's current endpoint client and keeps the ones it replaced alive until the
// replies they still owe have been delivered: a client made for an older token may still carry
// the request the consumer awaits, and a worker whose client is gone would never be freed.
// The consumer reports every request it sends and every reply that reaches it.
template <class Client>
class ApiClientHolder
{
public:
    ApiClientHolder() = default;
    ApiClientHolder(const ApiClientHolder &) = delete;
    ApiClientHolder &operator=(const ApiClientHolder &) = delete;
    ~ApiClientHolder()
    {
        // Replies still owed when the consumer goes are never delivered.
        outstanding.remove(current);
        delete current;
        for (auto it = outstanding.cbegin(); it != outstanding.cend(); ++it)
            delete it.key();
    }

    Client *get() const { return current; }
    explicit operator bool() const { return current != nullptr; }
    Client *operator->() const { return current; }

    // Makes `fresh` the current client (null: none); the previous one is retired.
    void reset(Client *fresh = nullptr)
    {
        if (current != nullptr && outstanding.value(current) == 0) {
            outstanding.remove(current);
            current->deleteLater();
        }
        current = fresh;
    }

    // A request was sent on the current client.
    void sent()
    {
        if (current != nullptr)
            ++outstanding[current];
    }

    // A reply of `client` (the signal's sender) reached the consumer.
    void answered(QObject *client)
    {
        auto *typed = static_cast<Client *>(client);
        const auto it = outstanding.find(typed);
        if (it == outstanding.end())
            return;
        if (--it.value() > 0)
            return;
        outstanding.erase(it);
        if (typed != current)
            typed->deleteLater();
    }

private:
    Client *current = nullptr;
    // Requests each client still owes an answer to; retired clients appear here only.
    QHash<Client *, int> outstanding;
};
