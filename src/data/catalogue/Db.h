// A thin SQLite handle for the content tool: open a file, run statements,
// insert rows with bound values, read rows back as optional texts (NULL is
// not the same as an empty text). Failures throw std::runtime_error naming
// the statement.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrin::content {

using Cells = std::vector<std::optional<std::string>>;

class Db {
public:
    // readOnly opens an existing file; otherwise the file is created.
    Db(const std::filesystem::path& file, bool readOnly);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const std::string& sql);
    // Inserts rows into `table`, all values bound as text.
    void insertRows(const std::string& table, const std::vector<std::vector<std::string>>& rows);
    // Every row of a query, each cell as text or nullopt for NULL.
    std::vector<Cells> query(const std::string& sql, const std::vector<std::string>& params = {});
    std::vector<std::string> tableNames();
    // Column names of a table in order (PRAGMA table_info).
    std::vector<std::string> columns(const std::string& table);

private:
    sqlite3* db_ = nullptr;
    std::string file_;
};

// Quotes a name for use as an SQL identifier.
std::string quoteIdent(const std::string& name);

} // namespace tavrin::content
