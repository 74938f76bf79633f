// What every run mode of the game sets up the same way: controller classes
// by name and the scene registry. A game module src/<m> takes part by
// providing the target tavrin_<m> and the header src/<m>/<M>Setup.h with
// tavrin::<m>::registerControllers(); the build finds and calls it.
#pragma once

#include <filesystem>
#include <iosfwd>

namespace tavrin {

class Engine;
class ScenarioRunner;

namespace app {

// Registers every controller class the layouts can name. Safe to call twice.
void registerControllers();
// Registers every scene of the packaged folder and installBeforeFirstScene;
// returns how many.
int registerScenes(Engine& engine);
// Runs the database install step (once per data folder) before a scene loads,
// so a screen opened first (--scene NAME) finds the databases in place.
void installBeforeFirstScene(Engine& engine);
// Adds the game's own script commands to a runner: sql, and screenshot FILE
// (an offscreen render of the current frame to PNG) when SDL is built.
void addGameCommands(ScenarioRunner& runner);

// `sql FILE QUERY`: runs the query on <data folder>/FILE and prints each
// row as its cells joined by " | " (NULL for null cells). FILE must be a
// plain file name of an existing file in the data folder; throws otherwise
// and on SQL errors.
void runSql(const std::filesystem::path& dataDir, const std::string& file, const std::string& query, std::ostream& out);

} // namespace app
} // namespace tavrin
