// Shared test scaffolding: a temporary data folder with the standard fixture
// catalogue written into it, and a scripted random source.
#pragma once

#include "../support/TempFolder.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/services/Preferences.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tavrin::data::test {

// A file's bytes, or "<missing>".
inline std::string slurp(const std::filesystem::path& p) {
    std::string s;
    return paths::readFile(p, s) ? s : "<missing>";
}

// Runs statements on a raw connection of its own (made when missing), so no
// pooled connection of the game sees the file first.
inline void sql(const std::filesystem::path& file, const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message << " in " << statements;
}

// The names in a folder, sorted.
inline std::vector<std::string> entries(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

using tavrin::test::TempFolder;

// Answers with scripted values first (each clamped into its range), then
// falls back to a seeded generator; records every range asked for.
struct ScriptedRandom {
    std::deque<int> script;
    std::vector<std::pair<int, int>> asked;
    std::mt19937 engine{7};

    RandomSource source() {
        return [this](int lo, int hi) {
            asked.emplace_back(lo, hi);
            if (!script.empty()) {
                int v = script.front();
                script.pop_front();
                return std::clamp(v, lo, std::max(lo, hi - 1));
            }
            return hi <= lo ? lo : std::uniform_int_distribution<int>(lo, hi - 1)(engine);
        };
    }
};

class DataTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setEcho(false);
        log::clearJournal();
        prefs_ = std::make_shared<MemoryPreferences>();
        Preferences::install(prefs_);
        catalogue_ = fixture::Catalogue::standard();
        catalogue_.write(folder_.path());
    }
    void TearDown() override { Preferences::install(std::make_shared<MemoryPreferences>()); }

    // Rewrites the files after a change to catalogue_.
    void rewrite() { catalogue_.write(folder_.path()); }

    dbAccess open(std::string_view file) {
        dbAccess db(folder_.path(), random_.source());
        db.OpenDB(file);
        return db;
    }

    TempFolder folder_;
    ScriptedRandom random_;
    std::shared_ptr<MemoryPreferences> prefs_;
    fixture::Catalogue catalogue_;
};

inline std::vector<std::string> column(const RecordList& rows, std::size_t i) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        out.push_back(text(r, i, "<null>"));
    }
    return out;
}

// One text of every card of a list, as `get` reads it.
template <class Get>
std::vector<std::string> column(const PlayerList& cards, Get get) {
    std::vector<std::string> out;
    for (const auto& c : cards) {
        out.push_back(get(c));
    }
    return out;
}

// The squads' names in list order.
inline std::vector<std::string> names(const SquadList& squads) {
    std::vector<std::string> out;
    for (const auto& s : squads) {
        out.push_back(s.name);
    }
    return out;
}

inline bool allAbsent(const Record& r) {
    for (const auto& f : r) {
        if (f) {
            return false;
        }
    }
    return true;
}

} // namespace tavrin::data::test
