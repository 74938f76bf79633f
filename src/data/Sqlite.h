// A thin RAII layer over SQLite's C API: a connection that closes itself, a
// prepared statement that finalises itself, bound values, and a nestable
// transaction bracket. Every failure throws DbError with SQLite's message.
// Connections are opened with double-quoted string literals switched off, so
// a stray "value" is an unknown column and fails instead of reading as text.
//
// Preparing a statement costs more than running a small one, so a connection
// keeps the statements it prepared through cached() and the names of its
// file's tables; and ConnectionPool keeps connections open across the game's
// open-query-close brackets, one per file, closed when the file is replaced.
#pragma once

#include "data/Records.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

// Whether opening a connection may create a missing file. The game opens
// existing files only, so a query that runs before the install step fails
// instead of leaving an empty database behind that would pass for a club.
enum class OpenMode { CreateMissing, ExistingOnly };

class Statement;

namespace detail {
// A statement kept by its connection; a Statement borrows it while in use.
struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
    bool orphaned = false; // its connection closed while it was borrowed
};
} // namespace detail

class Connection {
public:
    // How long a statement waits for another connection's lock (a backup
    // tool reading the club, a second connection of this game) before it
    // fails with "database is locked". Applies to connections opened later.
    static constexpr int kDefaultBusyTimeoutMs = 4000;
    static void setBusyTimeoutMs(int ms);
    static int busyTimeoutMs();

    Connection() = default;
    // Opens the file read-write, with the busy timeout above. A missing file
    // throws (ExistingOnly, what every query of the game uses); only code
    // that builds a database asks for CreateMissing.
    explicit Connection(const std::filesystem::path& file, OpenMode mode = OpenMode::ExistingOnly);
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* get() const { return db_; }
    explicit operator bool() const { return db_ != nullptr; }
    // Runs a script of statements (no parameters, no results).
    void exec(std::string_view sql) const;
    // Closes now (finalising the cached statements); SQLite itself closes
    // once every other statement of it is gone.
    void close();
    std::string errorMessage() const;

    // The statement for this text, prepared once and kept: the Statement
    // returned borrows it (reset and unbound when it is finalised or
    // destroyed). A text whose statement is already borrowed gets a fresh
    // one of its own. Throws DbError as the Statement constructor does.
    Statement cached(std::string_view sql) const;
    std::size_t cachedCount() const { return cache_.size(); }

    // True when the file has a table of exactly this name (not SQLite's own).
    // The names are read once and again only when a name is not found, so
    // a table created since is seen; a table dropped by another connection
    // is still reported until the file is opened anew.
    bool hasTable(std::string_view name) const;

    // Transaction brackets open on this connection (ConnectionPool leaves a
    // transaction they opened to them).
    int openBrackets() const { return brackets_; }

private:
    friend class Transaction;
    void readTableNames() const;

    sqlite3* db_ = nullptr;
    mutable std::unordered_map<std::string, std::shared_ptr<detail::CachedStatement>> cache_;
    mutable std::unordered_set<std::string> tables_;
    mutable bool tablesRead_ = false;
    mutable int brackets_ = 0;
    int busyMs_ = 0;
    friend class ConnectionPool;
};

// Open connections of this thread, one per file, kept across the game's
// OpenDB/CloseDB brackets. acquire() hands out the file's connection when it
// is still the file at that path (same device and file number), else closes
// the old one and opens the file anew, so a file replaced by the install
// step, a download or a restore is never read through a stale connection.
// Several holders of one file share its connection (and so its transaction).
// At most kIdle files stay open while nobody holds them, least recently used
// closed first.
class ConnectionPool {
public:
    static constexpr std::size_t kIdle = 6;

    // Throws DbError when the file cannot be opened.
    static std::shared_ptr<Connection> acquire(const std::filesystem::path& file,
                                               OpenMode mode = OpenMode::CreateMissing);
    // Gives a connection back. The last holder's release rolls back a
    // transaction left open without a bracket (raw BEGIN), as closing did.
    static void release(std::shared_ptr<Connection>& connection);
    // Closes the pooled connection of a file that is about to be or was just
    // replaced or deleted (holders keep theirs until they release it).
    static void closeFile(const std::filesystem::path& file);
    static void closeAll();
    // Files with a pooled connection (held or idle).
    static std::size_t size();
};

class Statement {
public:
    Statement() = default;
    Statement(const Connection& db, std::string_view sql);
    // Borrows a connection's cached statement (Connection::cached).
    Statement(std::shared_ptr<detail::CachedStatement> slot, sqlite3* db, std::string_view sql);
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
    std::shared_ptr<detail::CachedStatement> slot_; // set when borrowed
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
    void end();
    const Connection* db_;
    std::string name_; // empty for the outermost bracket
    bool open_ = true;
};

// "name" with inner double quotes doubled, for an identifier already checked
// to exist.
std::string quoteIdentifier(std::string_view name);

} // namespace tavrin::data
