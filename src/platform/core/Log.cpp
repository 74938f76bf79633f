// Log implementation: a mutex-guarded journal with listeners.
#include "platform/core/Log.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace tavrin::log {
namespace {

// Sends each line down one route: into the journal, to standard error if echo is on, then to the
// listeners. One mutex guards all the shared state, and it is released before the listeners run,
// so a listener may itself log or unregister without a deadlock.
struct State {
    std::mutex mutex;
    std::vector<std::string> journal;
    std::map<int, Listener> listeners;
    int nextId = 1;
    bool echo = true;
};

State& state() {
    static State s;
    return s;
}

} // namespace

void line(std::string_view text) {
    State& s = state();
    std::map<int, Listener> listeners;
    {
        std::lock_guard lock(s.mutex);
        s.journal.emplace_back(text);
        // Keep the journal bounded for long runs; tests read far fewer lines.
        if (s.journal.size() > 20000) {
            s.journal.erase(s.journal.begin(), s.journal.begin() + 10000);
        }
        if (s.echo) {
            // A string_view need not end in a null, so its length is passed as the precision.
            std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        }
        listeners = s.listeners;
    }
    const std::string copy(text);
    for (auto& [id, listener] : listeners) {
        listener(copy);
    }
}

void error(std::string_view text) { line("ERROR:" + std::string(text)); }
void warning(std::string_view text) { line("WARNING:" + std::string(text)); }

// Returns a copy, so the caller can read it while other threads write.
std::vector<std::string> journal() {
    std::lock_guard lock(state().mutex);
    return state().journal;
}

void clearJournal() {
    std::lock_guard lock(state().mutex);
    state().journal.clear();
}

bool journalContains(std::string_view fragment) {
    std::lock_guard lock(state().mutex);
    for (const auto& l : state().journal) {
        if (l.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

int addListener(Listener listener) {
    std::lock_guard lock(state().mutex);
    int id = state().nextId++;
    state().listeners.emplace(id, std::move(listener));
    return id;
}

void removeListener(int id) {
    std::lock_guard lock(state().mutex);
    state().listeners.erase(id);
}

void setEcho(bool echo) {
    std::lock_guard lock(state().mutex);
    state().echo = echo;
}

} // namespace tavrin::log
