// The game's log. Every line goes to standard error and into a journal that
// tests and the scenario runner can read; listeners see lines as they happen.
// Lines are the game's own texts ("ERROR:CardNotFound", "pack 12 slot 3 ...");
// the log adds nothing to them. Safe to call from any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::log {

// Writes one line.
void line(std::string_view text);

// Convenience forms: "ERROR:" + text and "WARNING:" + text.
void error(std::string_view text);
void warning(std::string_view text);

// Every line written since the last clearJournal(), oldest first.
std::vector<std::string> journal();
void clearJournal();

// True when some journal line contains the fragment.
bool journalContains(std::string_view fragment);

// Listeners are called on the writing thread, after the line is journaled.
using Listener = std::function<void(const std::string&)>;
int addListener(Listener listener);
void removeListener(int id);

// Standard error output can be silenced (tests, the scenario runner's quiet mode).
void setEcho(bool echo);

} // namespace tavrin::log
