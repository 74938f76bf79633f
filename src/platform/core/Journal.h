// The journal of things a player would notice: alerts, scene loads, sounds,
// log lines. Services record into it as they happen (the headless alert
// service writes "alert" entries, the sound player "sound" entries, the scene
// manager "scene" entries); the test driver and the scenario runner read it
// and print it. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::journal {

struct Entry {
    std::string kind; // "alert", "scene", "sound", "log", ...
    std::string text; // "TITLE | MESSAGE", "PackOpening", "click", ...
    bool operator==(const Entry&) const = default;
};

void record(std::string_view kind, std::string_view text);
// Everything recorded since the last clear(), oldest first.
const std::vector<Entry>& entries();
void clear();
// Entries of one kind, oldest first.
std::vector<std::string> texts(std::string_view kind);

// Listeners see entries as they are recorded.
using Listener = std::function<void(const Entry&)>;
int addListener(Listener listener);
void removeListener(int id);

} // namespace tavrin::journal
