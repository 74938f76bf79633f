// Journal storage and listeners.
#include "platform/core/Journal.h"

#include <map>

namespace tavrin::journal {

namespace {

// Keeps entries in one list and hands each new one to the listeners; the list and the listener
// table are built on first use.
std::vector<Entry>& store() {
    static std::vector<Entry> e;
    return e;
}

std::map<int, Listener>& listeners() {
    static std::map<int, Listener> l;
    return l;
}

int nextId = 1;

} // namespace

void record(std::string_view kind, std::string_view text) {
    store().push_back(Entry{std::string(kind), std::string(text)});
    // A copy, because a listener that records or clears changes the store and would leave a
    // reference dangling.
    Entry copy = store().back();
    // A listener may add or remove listeners.
    auto snapshot = listeners();
    // The lookup skips a listener that an earlier one removed during this call.
    for (auto& [id, l] : snapshot)
        if (listeners().count(id)) l(copy);
}

const std::vector<Entry>& entries() { return store(); }

void clear() { store().clear(); }

std::vector<std::string> texts(std::string_view kind) {
    std::vector<std::string> out;
    for (const auto& e : store())
        if (e.kind == kind) out.push_back(e.text);
    return out;
}

int addListener(Listener listener) {
    int id = nextId++;
    listeners()[id] = std::move(listener);
    return id;
}

void removeListener(int id) { listeners().erase(id); }

} // namespace tavrin::journal
