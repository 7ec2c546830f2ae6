#pragma once

#include <functional>

// What an answer that refused the token leads to, the same for every consumer: a renewal when
// one may start, the wait for the renewal already on its way (its grant makes the consumers
// repeat their work), or else the end of the session: the tokens are forgotten and the
// sign-in window is asked for.
class AuthRecovery
{
public:
    // `leaving` runs before the tokens are forgotten (what depends on them closes), `signIn`
    // after (the consumer asks for the sign-in window).
    AuthRecovery(std::function<void()> leaving, std::function<void()> signIn);

    // True when a renewal takes care of it.
    bool recover() const;

private:
    std::function<void()> leaving;
    std::function<void()> signIn;
};
