// Controller registration, scenes and the game's script commands.
#include "app/GameSetup.h"

#include "app/EngineDemo.h"
#include "GameModules.h"
#include "data/DatabaseInstall.h"
#include "data/Sqlite.h"
#include "platform/core/Paths.h"
#include "platform/headless/ScenarioRunner.h"
#include "platform/layout/Controller.h"
#include "platform/layout/Engine.h"
#include "platform/services/Alerts.h"
#include "platform/sdl/ParticleEffect.h"

#ifdef TAVRIN_HAVE_SDL
#include "platform/sdl/OffscreenCanvas.h"
#endif

#include <sqlite3.h>

#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>

namespace tavrin::app {

void registerControllers() {
    registerMediaControllers(); // ParticleEffect, AudioSource
    controllers().add<engineDemo>("engineDemo");
    registerGameModules(); // every game module present in the build
}

int registerScenes(Engine& engine) {
    // The hook goes in along with the scenes, so every run mode that registers them through here
    // also gets the install step.
    installBeforeFirstScene(engine);
    return engine.scenes().registerFolder(paths::packaged() / "scenes");
}

void installBeforeFirstScene(Engine& engine) {
    // Whichever scene opens first, its queries find the databases installed.
    engine.scenes().beforeLoad([](const std::string&) {
        data::ensureDatabasesInstalled([](const std::string& m) { Alerts::global().show("Alert", m); });
    });
    // The catalogue's content check waits until the first frame with the
    // scene's content is shown (the second frame: the first makes the
    // scene's views) and runs beside the game; the engine going away waits for it (the worker reads
    // what the process tears down at exit).
    data::deferCatalogueChecks(true);
    struct StopCheck {
        ~StopCheck() {
            data::stopCatalogueCheck();
            data::deferCatalogueChecks(false);
        }
    };
    auto stop = std::make_shared<StopCheck>();
    Engine* e = &engine;
    engine.addFrameHook([e, stop](double) {
        if (e->frameCount() >= 3)
            data::runDueCatalogueCheck();
    });
    engine.addWakeSource([](double) {
        return data::catalogueCheckPending() ? 0.02 : std::numeric_limits<double>::infinity();
    });
}

void runSql(const std::filesystem::path& dataDir, const std::string& file, const std::string& query, std::ostream& out) {
    // Only a database of the data folder, named plainly: a script cannot
    // reach files elsewhere.
    if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos ||
        file.find('\\') != std::string::npos || file.find('\0') != std::string::npos)
        throw std::runtime_error("sql: FILE must be a plain file name in the data folder, not '" + file + "'");
    std::filesystem::path path = dataDir / file;
    // With an error code the check returns false instead of throwing, so a missing file, a folder
    // of that name and an unreadable path all end in the same message below.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw std::runtime_error("sql: no database " + file + " in the data folder " + dataDir.string());
    sqlite3* db = nullptr;
    // Opened without the create flag: should the file vanish after the check, the open fails
    // rather than leaving a new empty database.
    if (sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when the open fails, and the message lives in
        // it. The text is copied before the close, which is needed on this path too.
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("sql: cannot open " + file + ": " + msg);
    }
    // With these two switches off, a double-quoted word that names no column is an error instead
    // of silently becoming a string.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(db, data::Connection::busyTimeoutMs());
    const char* tail = query.c_str();
    std::string error;
    // The query may hold several statements. Each prepare moves tail past the one it compiled, so
    // "DELETE FROM a; SELECT 1" takes two rounds. The first error stops the rest, but statements
    // already finished keep their effect unless the script opened a transaction.
    while (tail && *tail && error.empty()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, tail, -1, &stmt, &tail) != SQLITE_OK) {
            error = sqlite3_errmsg(db);
            break;
        }
        if (!stmt) break; // trailing whitespace or comment
        int rc;
        // Rows are written as they arrive, so output can already be there when a later step fails.
        // A statement without rows leaves the loop on its first step.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            int n = sqlite3_column_count(stmt);
            for (int i = 0; i < n; ++i) {
                if (i) out << " | ";
                // SQLite converts numbers to text here and returns a null pointer for a null cell.
                // The pointer is valid only until the next step, so it is written out at once.
                const unsigned char* text = sqlite3_column_text(stmt, i);
                out << (text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            out << "\n";
        }
        // The message is taken before the finalize and close calls, which could replace or free
        // it.
        if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
        // Finalized after a failure as well, since sqlite3_close refuses a connection that still
        // has open statements.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    // Thrown only after the close, so a failed query does not leak the connection.
    if (!error.empty()) throw std::runtime_error("sql: " + error);
}

void addGameCommands(ScenarioRunner& runner) {
    runner.addCommand("sql", [](const std::vector<std::string>& w, const std::string& rest, std::ostream& out) {
        if (w.size() < 2) throw std::runtime_error("usage: sql FILE QUERY");
        // The query is everything after the file name.
        std::string query = rest.substr(std::min(rest.size(), rest.find(w[0]) + w[0].size()));
        while (!query.empty() && query.front() == ' ') query.erase(0, 1);
        runSql(paths::data(), w[0], query, out);
    });
#ifdef TAVRIN_HAVE_SDL
    runner.addCommand("screenshot", [](const std::vector<std::string>& w, const std::string&, std::ostream& out) {
        if (w.size() != 1) throw std::runtime_error("usage: screenshot FILE.png");
        sdl::OffscreenCanvas canvas;
        if (!canvas.ok()) throw std::runtime_error("screenshot: no offscreen canvas (see the log)");
        // Draws the view roots of the current engine as they stand; no time passes for the shot.
        canvas.render(Engine::current().roots());
        if (!canvas.savePng(w[0])) throw std::runtime_error("screenshot: cannot write " + w[0]);
        out << "screenshot: " << w[0] << "\n";
    });
#endif
}

} // namespace tavrin::app
