// A thin RAII layer over SQLite's C API: a connection that closes itself, a
// prepared statement that finalises itself, bound values, and a nestable
// transaction bracket. Every failure throws DbError with SQLite's message.
// Connections are opened with double-quoted string literals switched off, so
// a stray "value" is an unknown column and fails instead of reading as text.
#pragma once

#include "data/Records.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrin::data {

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value bound to a statement parameter: NULL, text or integer.
using SqlValue = std::variant<std::monostate, std::string, std::int64_t>;

inline SqlValue sqlValue(const Field& f) {
    return f ? SqlValue(*f) : SqlValue();
}

// Whether opening a connection may create a missing file. The game's queries
// open existing files only, so a query that runs before the install step
// fails instead of leaving an empty database behind that the install step
// would take for a real one.
enum class OpenMode { CreateMissing, ExistingOnly };

class Connection {
public:
    // How long a statement waits for another connection's lock (a backup
    // tool reading the club, a second connection of this game) before it
    // fails with "database is locked". Applies to connections opened later.
    static constexpr int kDefaultBusyTimeoutMs = 4000;
    static void setBusyTimeoutMs(int ms);
    static int busyTimeoutMs();

    Connection() = default;
    // Opens the file read-write, with the busy timeout above; with
    // CreateMissing (as SQLite does by default) a missing file is created
    // empty, with ExistingOnly it throws.
    explicit Connection(const std::filesystem::path& file, OpenMode mode = OpenMode::CreateMissing);
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* get() const { return db_; }
    explicit operator bool() const { return db_ != nullptr; }
    // Runs a script of statements (no parameters, no results).
    void exec(std::string_view sql) const;
    // Closes now; statements of this connection must be finalised first.
    void close();
    std::string errorMessage() const;

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement() = default;
    Statement(const Connection& db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }

    // Parameters are numbered from 1.
    Statement& bind(int index, const SqlValue& value);
    Statement& bindAll(const std::vector<SqlValue>& values);
    // Binds by name ("@Id"); throws when the statement has no such parameter.
    Statement& bind(std::string_view name, const SqlValue& value);

    // Steps once: true when a row is ready, false when done.
    bool step();
    // Steps until done (for statements that return no rows).
    void run();
    void reset();

    int columnCount() const;
    Field column(int index) const;
    // The current row, one field per result column.
    Record row() const;
    std::int64_t columnInt(int index) const;
    const std::string& sql() const { return sql_; }
    // Releases the statement now.
    void finalize();

private:
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3* db_ = nullptr;
    std::string sql_;
};

// A bracket around statements that must happen together. The outermost
// bracket of a connection is an immediate transaction (it takes the write
// lock at once, waiting up to the busy timeout, so a writer never fails
// half-way on a lock it could not upgrade); inner brackets are savepoints, so
// brackets nest and an inner one rolled back undoes only its own part.
// Without commit(), the destructor rolls back. A commit that fails (a lock
// held past the timeout, a full disk) throws and the destructor rolls back.
class Transaction {
public:
    // Read: the outermost bracket is a deferred transaction instead, holding
    // one consistent read of the file without taking the write lock.
    enum class Kind { Write, Read };
    explicit Transaction(const Connection& db, Kind kind = Kind::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();

private:
    const Connection* db_;
    std::string name_; // empty for the outermost bracket
    bool open_ = true;
};

// "name" with inner double quotes doubled, for an identifier already checked
// to exist.
std::string quoteIdentifier(std::string_view name);

} // namespace tavrin::data
