// Checking database files before the game relies on them, and replacing them
// without destroying what works. A file is usable when it is an SQLite file,
// passes the integrity check and has the tables and columns the game reads; a
// catalogue (info20.db with players20.db) must besides pass the catalogue's
// content rules as a pair. A restored club database is written to a temporary
// file beside its target, checked and only then renamed over the target; a
// file that fails leaves the target untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace tavrin::data {

// Empty when the file at `path` is a usable copy of the database `file`
// ("info20.db", "players20.db" or "saved20.db"), else why not. The file is
// opened read-only and never changed. "players20.db" needs at least one
// table, each with the card columns in their order.
std::string checkDatabaseFile(const std::filesystem::path& path, std::string_view file);

// Empty when the tables of the open database `db` are those the game
// expects in `file` (or, for "saved20.db", an earlier layout that lacks only
// tables added since), else the first difference. Reads the schema only.
std::string databaseLayoutProblem(sqlite3* db, std::string_view file);

// Empty when the folder's "info20.db" and "players20.db" are a usable
// catalogue: each passes checkDatabaseFile and together they pass the content
// rules of the catalogue validator (numbers in their ranges, every pack
// drawable, every key they name resolvable). Else the first problem and how
// many there were. A "saved20.db" beside them is not looked at.
std::string checkCatalogueFolder(const std::filesystem::path& folder);

struct ReplaceOptions {
    // The replaced file is kept as "<target>.bak" (the cloud restore).
    bool keepBackup = false;
};

// Writes `bytes` as the database `file` at `target` through a checked
// temporary file, flushed to disk before it replaces the target (and the
// folder after), so a power cut leaves the old file or the whole new one.
// Empty on success, else the reason (the target is kept).
std::string replaceDatabaseFile(const std::filesystem::path& target, std::string_view file,
                                const std::vector<std::uint8_t>& bytes,
                                ReplaceOptions options = {});

} // namespace tavrin::data
