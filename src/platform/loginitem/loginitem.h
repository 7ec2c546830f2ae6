#pragma once

#include <memory>

// The desktop's login item that opens the application when the user logs in, optionally
// hidden (the application then starts with its windows closed).
class LoginItem
{
public:
    virtual ~LoginItem() = default;

    virtual bool exists() const = 0;
    // Whether the existing item opens the application hidden; false when there is none.
    virtual bool isHidden() const = 0;
    // Creates the item; an item that exists already is replaced.
    virtual bool add(bool hidden) = 0;
    // Deletes the item; true when none is left.
    virtual bool remove() = 0;
    // Changes the hidden flag of the existing item; false when there is none.
    virtual bool setHidden(bool hidden) = 0;

    // The login item of this desktop for the running program.
    static std::unique_ptr<LoginItem> forApplication();
};
