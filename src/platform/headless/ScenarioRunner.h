// Runs driver commands from a script, one a line, and prints a transcript:
// each command ("> tap Panel/Buy"), what it printed, and, as they happen,
// every alert ("alert: TITLE | MESSAGE"), scene load ("scene: NAME") and
// ERROR log line. The first failed expect or command error stops the run,
// printed as "FAILED line N: ...".
//
// Commands: scene NAME | tap PATH | drag PATH DX DY | type PATH TEXT | return | back |
// wait SECONDS | date YYYY-MM-DD | print text PATH | print tree [PATH] |
// expect text PATH TEXT | expect visible PATH | expect hidden PATH |
// expect alert TEXT | pref set KEY TYPE VALUE | pref get KEY; more can be
// added (the game adds sql and screenshot). "#" starts a comment line. TEXT is the rest of
// the line. A PATH token may hold double-quoted names with spaces.
#pragma once

#include "platform/headless/Driver.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace tavrin {

class ScenarioRunner {
public:
    // A command gets the words after its name and the raw rest of the line
    // after the first word; it throws std::exception to fail.
    using Command = std::function<void(const std::vector<std::string>& words, const std::string& rest, std::ostream& out)>;

    ScenarioRunner(Driver& driver, std::ostream& out);
    ~ScenarioRunner();

    void addCommand(const std::string& name, Command command);

    // 0 when every line passed, 1 at the first failure.
    int run(std::istream& script);
    int runFile(const std::string& file);

    // Splits a line into words; double quotes group (and are kept, so paths
    // keep their quoting for the path parser).
    static std::vector<std::string> words(const std::string& line);

private:
    void execute(const std::string& line);
    std::size_t nextAlert_ = 0;

    Driver& driver_;
    std::ostream& out_;
    std::map<std::string, Command> commands_;
};

} // namespace tavrin
