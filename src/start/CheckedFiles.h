// Replacing database files without destroying what works. A downloaded
// catalogue or a restored club database is written to a temporary file
// beside its target, checked (it is an SQLite file, passes the integrity
// check and has the tables and columns the game reads) and only then renamed
// over the target; a file that fails leaves the target untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::start {

// Empty when the file at `path` is a usable copy of the database `file`
// ("info20.db", "players20.db" or "saved20.db"), else why not. The file is
// opened read-only and never changed. "players20.db" needs at least one
// table, each with the card columns in their order.
std::string checkDatabaseFile(const std::filesystem::path& path, std::string_view file);

struct ReplaceOptions {
    // The replaced file is kept as "<target>.bak" (the cloud restore).
    bool keepBackup = false;
};

// Writes `bytes` as the database `file` at `target` through a checked
// temporary file. Empty on success, else the reason (the target is kept).
std::string replaceDatabaseFile(const std::filesystem::path& target, std::string_view file,
                                const std::vector<std::uint8_t>& bytes,
                                ReplaceOptions options = {});

} // namespace tavrin::start
