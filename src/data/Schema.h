// The schema of the three databases (schema.sql, embedded at build time) and
// the tools that build a database file from it: the content tool for the
// shipped catalogue, the test fixtures for their small ones.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::data {

// The file names of the three databases.
inline constexpr std::string_view infoDb = "info20.db";
inline constexpr std::string_view playersDb = "players20.db";
inline constexpr std::string_view savedDb = "saved20.db";

// The whole text of schema.sql.
std::string_view schemaText();

// True for a code that may name a quality table: one or more of [a-z0-9].
bool isValidQualityCode(std::string_view code);

// The statements that create the tables of one database file, in order. For
// "players20.db" the quality table template is repeated once per code. Throws
// std::invalid_argument for an unknown file name or an invalid code.
std::vector<std::string> schemaStatements(std::string_view file,
                                          const std::vector<std::string>& qualityCodes = {});

// Creates a database file with the tables of `file` (its schema name, e.g.
// "players20.db") at `target`, replacing any file there. Throws DbError or
// std::invalid_argument.
void createDatabase(const std::filesystem::path& target, std::string_view file,
                    const std::vector<std::string>& qualityCodes = {});

class Connection;

// Brings the indexes of a file made by an earlier version up to those of the
// schema: indexes an earlier schema had and this one replaced are dropped,
// and every index of the schema that the file lacks is built. Tables and
// rows are left alone; a file that lacks a table an index is on is an error
// of the caller's order (tables first). Runs in one transaction (a bracket of
// its own, nested in the caller's when there is one); returns the number of
// indexes built. Throws DbError.
int upgradeIndexes(const Connection& db, std::string_view file);

} // namespace tavrin::data
