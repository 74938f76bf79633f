// Liveness tokens. An owner (a view, a screen) holds a Lifetime; tweens,
// tasks, web requests and room callbacks hold a LifetimeRef and check it
// before touching their owner, so nothing ever reaches a destroyed object.
#pragma once

#include <memory>

namespace tavrin {

using LifetimeRef = std::weak_ptr<const void>;

class Lifetime {
public:
    Lifetime() : token_(std::make_shared<char>(0)) {}
    // A copy of an owner is a new owner: it never shares the original's token.
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }
    ~Lifetime() = default;

    LifetimeRef ref() const { return token_; }
    bool alive() const { return token_ != nullptr; }
    // Ends the lifetime early (a view detached and awaiting deletion).
    void end() { token_.reset(); }

private:
    std::shared_ptr<const void> token_;
};

inline bool alive(const LifetimeRef& ref) { return !ref.expired(); }

} // namespace tavrin
