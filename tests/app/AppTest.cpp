// The game's set-up: the sql script command and its guard, and every
// registered scene loading, running and rendering without errors.
#include "app/GameSetup.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/headless/Driver.h"
#include "platform/headless/LayoutCheck.h"
#include "platform/headless/ScenarioRunner.h"
#include "platform/sdl/OffscreenCanvas.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tavrin;

namespace {

std::filesystem::path tempDir(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace

TEST(Sql, RunsOnDatabasesOfTheDataFolderOnly) {
    auto base = tempDir("tavrin-sql-test");
    auto dir = base / "data";
    std::filesystem::create_directories(dir);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "saved20.db").string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 'x'), (2, NULL);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::filesystem::create_directories(dir / "sub");
    std::ofstream(base / "outside.db") << "";

    std::ostringstream out;
    app::runSql(dir, "saved20.db", "SELECT a, b FROM t ORDER BY a", out);
    EXPECT_EQ(out.str(), "1 | x\n2 | NULL\n");
    out.str("");
    app::runSql(dir, "saved20.db", "UPDATE t SET b = 'y' WHERE a = 2; SELECT b FROM t WHERE a = 2;", out);
    EXPECT_EQ(out.str(), "y\n");

    struct Case {
        const char* file;
        const char* query;
        const char* error;
    };
    const Case cases[] = {
        {"../outside.db", "SELECT 1", "plain file name"},
        {"sub/x.db", "SELECT 1", "plain file name"},
        {"", "SELECT 1", "plain file name"},
        {"..", "SELECT 1", "plain file name"},
        {"sub", "SELECT 1", "no database sub"},
        {"missing.db", "SELECT 1", "no database missing.db"},
        {"saved20.db", "SELECT nope FROM t", "no such column"},
        {"saved20.db", "SELECT \"a\" FROM missing", "no such table"},
    };
    for (const auto& c : cases) {
        try {
            app::runSql(dir, c.file, c.query, out);
            ADD_FAILURE() << c.file << ": no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.file << ": " << e.what();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.db")); // never created
    std::filesystem::remove_all(base);
}

TEST(Sql, ScriptCommandPrintsRows) {
    auto dir = tempDir("tavrin-sql-script-test");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "info20.db").string().c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE packs(id, name); INSERT INTO packs VALUES (3, 'Gold pack');", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    DriverOptions o;
    o.dataDir = dir;
    o.registerPackagedScenes = false;
    Driver driver(o);
    std::ostringstream out;
    ScenarioRunner runner(driver, out);
    app::addGameCommands(runner);
    std::istringstream script("sql info20.db SELECT id, name FROM packs WHERE name = 'Gold pack'\nsql ../x.db SELECT 1\n");
    EXPECT_EQ(runner.run(script), 1);
    EXPECT_NE(out.str().find("3 | Gold pack\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("FAILED line 2: sql: FILE must be a plain file name"), std::string::npos) << out.str();
    std::filesystem::remove_all(dir);
}

// Every registered scene loads over a fresh data folder, runs for a few
// simulated seconds and renders offscreen, with no ERROR line.
TEST(Scenes, EveryRegisteredSceneRunsAndRenders) {
    app::registerControllers();
    auto dir = tempDir("tavrin-scenes-test");
    DriverOptions o;
    o.dataDir = dir;
    Driver driver(o);
    auto names = driver.engine().scenes().names();
    ASSERT_FALSE(names.empty()) << "no scenes in " << paths::packaged();
    sdl::OffscreenCanvas canvas;
    ASSERT_TRUE(canvas.ok());
    for (const auto& name : names) {
        log::clearJournal();
        driver.scene(name);
        driver.advance(3.0);
        canvas.render(driver.engine().roots());
        std::vector<std::string> errors;
        for (const auto& line : log::journal())
            if (line.rfind("ERROR:", 0) == 0) errors.push_back(line);
        EXPECT_TRUE(errors.empty()) << name << ": " << errors.front();
    }
    std::filesystem::remove_all(dir);
}

// The advert banner covers the bottom strip of every screen: no scene may
// put a button, a field, a list or a text there, neither what shows after a
// few seconds on a fresh club nor anything its layout holds hidden (panels,
// the after-opening actions).
TEST(Scenes, NothingToTapOrReadUnderTheBanner) {
    app::registerControllers();
    auto dir = tempDir("tavrin-banner-test");
    DriverOptions o;
    o.dataDir = dir;
    Driver driver(o);
    for (const auto& name : driver.engine().scenes().names()) {
        driver.scene(name);
        driver.advance(3.0);
        for (auto which : {layoutcheck::Which::Shown, layoutcheck::Which::Declared}) {
            auto faults = layoutcheck::underBanner(driver.root(), which);
            EXPECT_TRUE(faults.empty()) << name << (which == layoutcheck::Which::Shown ? " (shown)" : " (declared)")
                                        << ":\n" << layoutcheck::describe(faults);
        }
    }
    std::filesystem::remove_all(dir);
}

// Whichever scene is opened first on a fresh data folder (--scene NAME), the
// install step has run before its first query: no ERROR line, and the club
// file is the packaged one, never an empty file left by an early query.
TEST(Scenes, EverySceneOpenedFirstOnAFreshDataFolderWorks) {
    app::registerControllers();
    auto root = tempDir("tavrin-first-scene-test");
    std::vector<std::string> names;
    {
        DriverOptions o;
        o.dataDir = root / "probe";
        Driver probe(o);
        names = probe.engine().scenes().names();
    }
    for (const auto& name : names) {
        const auto dir = root / name;
        DriverOptions o;
        o.dataDir = dir;
        Driver driver(o);
        app::installBeforeFirstScene(driver.engine());
        log::clearJournal();
        driver.scene(name);
        driver.advance(2.0);
        std::vector<std::string> errors;
        for (const auto& line : log::journal())
            if (line.rfind("ERROR:", 0) == 0) errors.push_back(line);
        EXPECT_TRUE(errors.empty()) << name << ": " << errors.front();
        std::ifstream in(dir / "saved20.db", std::ios::binary);
        std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(saved.empty()) << name;
        EXPECT_TRUE(std::filesystem::exists(dir / "info20.db")) << name;
    }
    std::filesystem::remove_all(root);
}
