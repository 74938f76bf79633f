// Checked replacement of database files; see CheckedFiles.h.
#include "data/CheckedFiles.h"

#include "data/ClubLedger.h"
#include "data/Schema.h"
#include "data/Sqlite.h"
#include "platform/core/Paths.h"

#include "SchemaFile.h"
#include "Validator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <system_error>

namespace tavrin::data {

namespace {

// Closing with the v2 call is allowed while a statement is still unfinalized: SQLite then puts off
// the real close until the last one is gone.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

using Columns = std::vector<std::string>;
using Tables = std::map<std::string, Columns>;

// Rows of a one-column-of-interest query, or the SQLite error.
bool collect(sqlite3* db, const std::string& sql, int column, std::vector<std::string>& out,
             std::string& error) {
    sqlite3_stmt* st = nullptr;
    // A failed prepare leaves `st` null, so this early return has nothing to finalize.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // SQLite owns this text and may reuse it at the next step, so it is copied at once. A NULL
        // value becomes an empty string, which keeps one entry in `out` per row.
        const unsigned char* t = sqlite3_column_text(st, column);
        out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    // The loop ends on any code but SQLITE_ROW, and only SQLITE_DONE means all rows were read.
    // After an error, `out` still holds the rows that came before it.
    if (rc != SQLITE_DONE)
        error = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

std::string quoted(const std::string& name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

// Lists the table names first, then asks for each table's columns; field 1 of a table_info row is
// the column name. On failure `tables` may be partly filled.
bool readTables(sqlite3* db, Tables& tables, std::string& error) {
    std::vector<std::string> names;
    if (!collect(db,
                 "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'",
                 0, names, error))
        return false;
    for (const auto& n : names) {
        Columns cols;
        if (!collect(db, "PRAGMA table_info(" + quoted(n) + ")", 1, cols, error))
            return false;
        tables[n] = std::move(cols);
    }
    return true;
}

// The tables the game expects in `file`, built from the shared schema.
Tables expectedTables(std::string_view file) {
    sqlite3* raw = nullptr;
    sqlite3_open(":memory:", &raw);
    Db db(raw);
    for (const auto& s : data::schemaStatements(file, {"x"}))
        sqlite3_exec(db.get(), s.c_str(), nullptr, nullptr, nullptr);
    Tables t;
    std::string error;
    readTables(db.get(), t, error);
    return t;
}

// Compares only the leading columns, ignoring ASCII case. For a wanted (id, name), a table with
// (ID, Name, age) passes, while (name, id) or (id) alone fails.
bool columnsStartWith(const Columns& have, const Columns& want) {
    if (have.size() < want.size())
        return false;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (sqlite3_stricmp(have[i].c_str(), want[i].c_str()) != 0)
            return false;
    return true;
}

} // namespace

std::string checkDatabaseFile(const std::filesystem::path& path, std::string_view file) {
    {
        // SQLite opens a zero-length file as a valid empty database, so the header is tested
        // first. The 16 bytes compared are the 15 characters and their closing zero; a missing or
        // shorter file fails here too.
        std::ifstream in(path, std::ios::binary);
        char header[16] = {};
        if (!in || !in.read(header, sizeof header) ||
            std::memcmp(header, "SQLite format 3", 16) != 0)
            return "not an SQLite database";
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.string().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Takes the handle before `rc` is looked at, because a failed open usually still returns one
    // that holds the error text and must be closed.
    Db db(raw);
    if (rc != SQLITE_OK)
        return std::string("cannot open: ") + (raw ? sqlite3_errmsg(raw) : "out of memory");

    std::vector<std::string> check;
    std::string error;
    if (!collect(db.get(), "PRAGMA integrity_check", 0, check, error))
        return "integrity check failed: " + error;
    // A sound database gives the single row "ok"; otherwise each row describes a problem, and only
    // the first is passed on.
    if (check.empty() || check.front() != "ok")
        return "integrity check failed: " + (check.empty() ? "" : check.front());

    return databaseLayoutProblem(db.get(), file);
}

std::string databaseLayoutProblem(sqlite3* db, std::string_view file) {
    std::string error;
    Tables have;
    if (!readTables(db, have, error))
        return "cannot read tables: " + error;
    Tables want = expectedTables(file);
    if (file == data::playersDb) {
        // Table names are not compared for this file: every table found must start with the
        // columns of the first expected table, so one unrelated table is enough to reject it.
        const Columns& card = want.begin()->second;
        if (have.empty())
            return "no card tables";
        for (const auto& [name, cols] : have)
            if (!columnsStartWith(cols, card))
                return "table " + name + " lacks the card columns";
        return {};
    }
    // Walks the expected tables, so extra tables in the file do no harm. The map is sorted, so the
    // first problem reported is the one whose table name sorts first.
    for (const auto& [name, cols] : want) {
        auto it = have.find(name);
        // A club of an earlier version lacks the tables added since; they
        // are added (with the balance of its save) once it is in place.
        const auto& added = data::addedClubTables();
        // Only absence is excused: an added table that does exist still has its columns checked
        // below.
        if (it == have.end() && file == data::savedDb &&
            std::find(added.begin(), added.end(), name) != added.end())
            continue;
        if (it == have.end())
            return "missing table " + name;
        if (!columnsStartWith(it->second, cols))
            return "table " + name + " lacks its columns";
    }
    return {};
}

std::string checkCatalogueFolder(const std::filesystem::path& folder) {
    for (std::string_view file : {playersDb, infoDb}) {
        std::string problem = checkDatabaseFile(folder / file, file);
        if (!problem.empty())
            return std::string(file) + ": " + problem;
    }
    // Parsed on the first call that gets this far, then reused by later calls.
    static const content::SchemaFile schema = content::SchemaFile::fromText(schemaText());
    content::ValidateOptions options;
    options.checkSaved = false;
    content::ValidationReport report = content::validateFolder(folder, schema, options);
    if (report.ok())
        return {};
    std::string problem = report.errors.front();
    // With four errors the text is the first one followed by " (and 3 more)".
    if (report.errors.size() > 1)
        problem += " (and " + std::to_string(report.errors.size() - 1) + " more)";
    return problem;
}

std::string replaceDatabaseFile(const std::filesystem::path& target, std::string_view file,
                                const std::vector<std::uint8_t>& bytes, ReplaceOptions options) {
    namespace fs = std::filesystem;
    std::random_device rd;
    fs::path temp = target;
    // The temporary file lies in the target's own folder, so the rename below stays within one
    // file system. The random suffix keeps two runs from sharing a name.
    temp += ".download-" + std::to_string(rd());
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing writes out what the stream still buffers, so a late failure such as a full disk
        // shows in the test that follows.
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            return "cannot write " + temp.string();
        }
    }
    std::string problem = checkDatabaseFile(temp, file);
    if (problem.empty() && !paths::syncToDisk(temp))
        problem = "cannot flush " + temp.string() + " to disk";
    if (!problem.empty()) {
        fs::remove(temp, ec);
        return problem;
    }
    // The backup is a copy, not a move, so the target stays in place until the rename. It
    // overwrites an earlier .bak, and if it fails nothing is replaced.
    if (options.keepBackup && fs::exists(target)) {
        fs::path backup = target;
        backup += ".bak";
        fs::copy_file(target, backup, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            fs::remove(temp, ec);
            return "cannot keep a backup: " + ec.message();
        }
    }
    fs::rename(temp, target, ec);
    if (ec) {
        // A separate code, so that removing the temporary file cannot overwrite the rename error
        // reported below.
        std::error_code ignored;
        fs::remove(temp, ignored);
        return "cannot replace " + target.string() + ": " + ec.message();
    }
    // The rename reaches the disk too: the restored club is the one found
    // after a power cut.
    paths::syncToDisk(target.has_parent_path() ? target.parent_path() : fs::path("."));
    // A kept connection still reads the file that was there.
    data::ConnectionPool::closeFile(target);
    return {};
}

} // namespace tavrin::data
