// SQLite RAII wrappers; see Sqlite.h.
#include "data/Sqlite.h"

#include <sqlite3.h>

#include <atomic>

namespace tavrin::data {

Connection::Connection(const std::filesystem::path& file, OpenMode mode) {
    int flags = SQLITE_OPEN_READWRITE;
    if (mode == OpenMode::CreateMissing)
        flags |= SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(file.string().c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError("cannot open " + file.string() + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs());
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
}

namespace {
std::atomic<int> busyTimeout{Connection::kDefaultBusyTimeoutMs};
}

void Connection::setBusyTimeoutMs(int ms) {
    busyTimeout = ms;
}

int Connection::busyTimeoutMs() {
    return busyTimeout;
}

Connection::~Connection() {
    close();
}

Connection::Connection(Connection&& other) noexcept : db_(other.db_) {
    other.db_ = nullptr;
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        db_ = other.db_;
        other.db_ = nullptr;
    }
    return *this;
}

void Connection::exec(std::string_view sql) const {
    if (!db_) {
        throw DbError("no database open");
    }
    char* message = nullptr;
    std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string error = message ? message : errorMessage();
        sqlite3_free(message);
        throw DbError(error + " in: " + text);
    }
}

void Connection::close() {
    if (db_) {
        // sqlite3_close_v2 defers the close until every statement is gone, so
        // an order slip never leaks the handle.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

std::string Connection::errorMessage() const {
    return db_ ? sqlite3_errmsg(db_) : "no database open";
}

Statement::Statement(const Connection& db, std::string_view sql) : db_(db.get()), sql_(sql) {
    if (!db_) {
        throw DbError("no database open for: " + sql_);
    }
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql_.data(), static_cast<int>(sql_.size()), &stmt_, &tail) !=
        SQLITE_OK) {
        std::string message = sqlite3_errmsg(db_);
        stmt_ = nullptr;
        throw DbError(message + " in: " + sql_);
    }
    if (!stmt_) {
        throw DbError("empty statement: " + sql_);
    }
}

Statement::~Statement() {
    finalize();
}

Statement::Statement(Statement&& other) noexcept
    : stmt_(other.stmt_), db_(other.db_), sql_(std::move(other.sql_)) {
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        finalize();
        stmt_ = other.stmt_;
        db_ = other.db_;
        sql_ = std::move(other.sql_);
        other.stmt_ = nullptr;
    }
    return *this;
}

void Statement::finalize() {
    if (stmt_) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement& Statement::bind(int index, const SqlValue& value) {
    int rc = SQLITE_OK;
    if (const auto* s = std::get_if<std::string>(&value)) {
        rc = sqlite3_bind_text(stmt_, index, s->data(), static_cast<int>(s->size()),
                               SQLITE_TRANSIENT);
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(stmt_, index, *i);
    } else {
        rc = sqlite3_bind_null(stmt_, index);
    }
    if (rc != SQLITE_OK) {
        throw DbError(std::string(sqlite3_errmsg(db_)) + " binding " + std::to_string(index) +
                      " in: " + sql_);
    }
    return *this;
}

Statement& Statement::bindAll(const std::vector<SqlValue>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        bind(static_cast<int>(i) + 1, values[i]);
    }
    return *this;
}

Statement& Statement::bind(std::string_view name, const SqlValue& value) {
    int index = sqlite3_bind_parameter_index(stmt_, std::string(name).c_str());
    if (index == 0) {
        throw DbError("no parameter " + std::string(name) + " in: " + sql_);
    }
    return bind(index, value);
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    throw DbError(std::string(sqlite3_errmsg(db_)) + " in: " + sql_);
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

Field Statement::column(int index) const {
    if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) {
        return std::nullopt;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    int size = sqlite3_column_bytes(stmt_, index);
    return std::string(text ? text : "", static_cast<std::size_t>(size));
}

Record Statement::row() const {
    int n = columnCount();
    Record r(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        r[static_cast<std::size_t>(i)] = column(i);
    }
    return r;
}

std::int64_t Statement::columnInt(int index) const {
    return sqlite3_column_int64(stmt_, index);
}

namespace {
std::atomic<unsigned> savepointCounter{0};
}

Transaction::Transaction(const Connection& db, Kind kind) : db_(&db) {
    if (db.get() && sqlite3_get_autocommit(db.get()) != 0) {
        db.exec(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
    } else {
        name_ = "tavrin_tx_" + std::to_string(++savepointCounter);
        db.exec("SAVEPOINT " + name_);
    }
}

Transaction::~Transaction() {
    if (open_) {
        try {
            rollback();
        } catch (...) {
            // Nothing sensible to do in a destructor; the connection's close
            // rolls back whatever is left.
        }
    }
}

void Transaction::commit() {
    if (!open_) {
        throw DbError("transaction already ended");
    }
    if (name_.empty()) {
        // A COMMIT that fails leaves the transaction open; the destructor
        // (or rollback()) then undoes it.
        db_->exec("COMMIT");
        open_ = false;
        return;
    }
    open_ = false;
    db_->exec("RELEASE " + name_);
}

void Transaction::rollback() {
    if (!open_) {
        return;
    }
    open_ = false;
    const Connection* db = db_;
    if (name_.empty()) {
        // An error may already have ended the transaction (SQLite rolls back
        // by itself on some failures, such as a full disk).
        if (db->get() && sqlite3_get_autocommit(db->get()) == 0)
            db->exec("ROLLBACK");
        return;
    }
    db->exec("ROLLBACK TO " + name_);
    db->exec("RELEASE " + name_);
}

std::string quoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
    return out;
}

} // namespace tavrin::data
