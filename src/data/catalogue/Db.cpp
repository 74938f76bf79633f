// SQLite handle of the content tool (see Db.h).
#include "Db.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace tavrin::content {

// Wraps one SQLite connection that is open from constructor to destructor: text goes in as SQL and
// bound values, and rows come back as optional strings. Inserting and querying share prepare,
// whose owning pointer finalises the statement on every way out, throws included, so no statement
// outlives the call that made it. The two schema listings are ordinary calls of query. Failures
// surface as exceptions naming the file, taken from SQLite's last message.
std::string quoteIdent(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        // An inner quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

Db::Db(const std::filesystem::path& file, bool readOnly) : file_(file.string()) {
    int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(file_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the message. It is copied before
        // the close, which must happen here because the destructor does not run when a constructor
        // throws.
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open " + file_ + ": " + msg);
    }
    // With both settings off, a misspelt double-quoted column fails in prepare instead of being
    // read as a string.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
}

Db::~Db() { sqlite3_close(db_); }

void Db::exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        // SQLite allocated this message, so it is copied first and then freed with SQLite's own
        // function.
        sqlite3_free(err);
        throw std::runtime_error(file_ + ": " + msg + " in: " + sql.substr(0, 120));
    }
}

namespace {
struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

Stmt prepare(sqlite3* db, const std::string& sql, const std::string& file) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        throw std::runtime_error(file + ": " + sqlite3_errmsg(db) + " in: " + sql.substr(0, 120));
    return Stmt(s);
}
} // namespace

void Db::insertRows(const std::string& table, const std::vector<std::vector<std::string>>& rows) {
    // The placeholder count below is taken from the first row, so there must be one.
    if (rows.empty()) return;
    std::string sql = "INSERT INTO " + quoteIdent(table) + " VALUES (";
    // Three cells give "VALUES (?,?,?)". No columns are named, so cells must follow the table's
    // own column order.
    for (std::size_t i = 0; i < rows.front().size(); ++i) sql += i ? ",?" : "?";
    sql += ")";
    Stmt s = prepare(db_, sql, file_);
    for (const auto& row : rows) {
        // A stepped statement must be reset before it can be bound and run again.
        sqlite3_reset(s.get());
        for (std::size_t i = 0; i < row.size(); ++i)
            sqlite3_bind_text(s.get(), static_cast<int>(i + 1), row[i].c_str(), static_cast<int>(row[i].size()),
                              SQLITE_TRANSIENT);
        // No transaction is opened here; unless the caller began one through exec, rows before a
        // failing one stay inserted.
        if (sqlite3_step(s.get()) != SQLITE_DONE)
            throw std::runtime_error(file_ + ": " + sqlite3_errmsg(db_) + " inserting into " + table);
    }
}

std::vector<Cells> Db::query(const std::string& sql, const std::vector<std::string>& params) {
    Stmt s = prepare(db_, sql, file_);
    for (std::size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text(s.get(), static_cast<int>(i + 1), params[i].c_str(), static_cast<int>(params[i].size()),
                          SQLITE_TRANSIENT);
    std::vector<Cells> out;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        int n = sqlite3_column_count(s.get());
        Cells row;
        row.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            if (sqlite3_column_type(s.get(), i) == SQLITE_NULL) {
                row.emplace_back(std::nullopt);
            } else {
                // The text is fetched before its length because this call may convert a number to
                // text, and the byte count must describe the converted form.
                const unsigned char* t = sqlite3_column_text(s.get(), i);
                row.emplace_back(std::string(reinterpret_cast<const char*>(t),
                                             static_cast<std::size_t>(sqlite3_column_bytes(s.get(), i))));
            }
        }
        out.push_back(std::move(row));
    }
    // The loop also ends on an error, and throwing then keeps a partial result from passing as
    // complete.
    if (rc != SQLITE_DONE) throw std::runtime_error(file_ + ": " + sqlite3_errmsg(db_) + " in: " + sql.substr(0, 120));
    return out;
}

std::vector<std::string> Db::tableNames() {
    std::vector<std::string> out;
    for (const auto& r : query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
        if (r[0]) out.push_back(*r[0]);
    return out;
}

std::vector<std::string> Db::columns(const std::string& table) {
    std::vector<std::string> out;
    for (const auto& r : query("SELECT name FROM pragma_table_info(?)", {table}))
        if (r[0]) out.push_back(*r[0]);
    return out;
}

} // namespace tavrin::content
