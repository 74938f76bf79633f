// A list of callbacks that a control runs when something happens to it (a
// button's click, a toggle's change). Screens add, replace or clear them.
// Running the list works on a copy, so a callback may change the list (a
// click that rebinds its own button) without disturbing the current run.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace tavrin {

template <class... Args>
class Action {
public:
    using Callback = std::function<void(Args...)>;

    void add(Callback cb) { callbacks_.push_back(std::move(cb)); }
    // Replaces every callback with this one.
    void set(Callback cb) {
        callbacks_.clear();
        callbacks_.push_back(std::move(cb));
    }
    void clear() { callbacks_.clear(); }
    bool empty() const { return callbacks_.empty(); }
    std::size_t size() const { return callbacks_.size(); }

    void invoke(Args... args) const {
        auto copy = callbacks_;
        for (auto& cb : copy)
            if (cb) cb(args...);
    }
    void operator()(Args... args) const { invoke(args...); }

private:
    std::vector<Callback> callbacks_;
};

} // namespace tavrin
