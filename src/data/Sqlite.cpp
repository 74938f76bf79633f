// SQLite RAII wrappers; see Sqlite.h.
#include "data/Sqlite.h"

#include "platform/core/Assert.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <list>

namespace tavrin::data {

// Wraps SQLite connections, statements and transactions in owning objects and keeps a pool of open
// connections per thread. A Connection lends statements from a cache of slots; a Statement either
// borrows a slot and gives it back reset, or owns its handle and finalises it. A Transaction
// raises its connection's bracket count, which the pool reads together with its own holder count
// before it closes a connection. Opening, preparing, binding and stepping report failure by
// throwing DbError.
Connection::Connection(const std::filesystem::path& file, OpenMode mode) {
    int flags = SQLITE_OPEN_READWRITE;
    if (mode == OpenMode::CreateMissing)
        flags |= SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(file.string().c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        // SQLite usually hands out a handle even when opening fails, and a constructor that throws
        // gets no destructor call, so the handle is closed here, after its message was copied.
        sqlite3_close(db_);
        db_ = nullptr;
        std::error_code ec;
        if (mode == OpenMode::ExistingOnly && !std::filesystem::exists(file, ec))
            message = "no such file (only OpenMode::CreateMissing makes one)";
        throw DbError("cannot open " + file.string() + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    busyMs_ = busyTimeoutMs();
    sqlite3_busy_timeout(db_, busyMs_);
    // With both settings off, a double-quoted name that matches no column is an error instead of
    // quietly becoming a string literal.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // A page cache of up to 16 MB (2 MB by default): a change of many cards
    // (selling every spare copy) keeps its pages in memory instead of
    // spilling them to the file half-way, and kept connections keep what
    // they read.
    sqlite3_exec(db_, "PRAGMA cache_size = -16000", nullptr, nullptr, nullptr);
}

namespace {
// One value for the whole process, atomic because threads share it. A connection copies it into
// busyMs_ when it opens; acquire() brings a pooled one up to date.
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

// Statements on loan hold their slot and the raw handle, not the Connection, so they outlive the
// move. The source keeps a null handle and an empty cache, which leaves its close() nothing to do.
Connection::Connection(Connection&& other) noexcept
    : db_(other.db_), cache_(std::move(other.cache_)), tables_(std::move(other.tables_)),
      tablesRead_(other.tablesRead_), brackets_(other.brackets_), busyMs_(other.busyMs_) {
    other.db_ = nullptr;
    other.cache_.clear();
    other.tablesRead_ = false;
    other.brackets_ = 0;
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // The present handle has to go first: once db_ is overwritten nothing could close it.
        close();
        db_ = other.db_;
        cache_ = std::move(other.cache_);
        tables_ = std::move(other.tables_);
        tablesRead_ = other.tablesRead_;
        brackets_ = other.brackets_;
        busyMs_ = other.busyMs_;
        other.db_ = nullptr;
        other.cache_.clear();
        other.tablesRead_ = false;
        other.brackets_ = 0;
    }
    return *this;
}

void Connection::exec(std::string_view sql) const {
    if (!db_) {
        throw DbError("no database open");
    }
    char* message = nullptr;
    // sqlite3_exec wants a NUL-terminated text, which a string_view does not promise.
    std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The message belongs to SQLite's allocator, so it is copied before sqlite3_free.
        std::string error = message ? message : errorMessage();
        sqlite3_free(message);
        throw DbError(error + " in: " + text);
    }
}

// Can be called again: the second call finds an empty cache and a null handle. Forgetting the
// table names matters too, as they described the closed database.
void Connection::close() {
    for (auto& [sql, slot] : cache_) {
        if (slot->inUse) {
            slot->orphaned = true; // its borrower finalises it
        } else if (slot->stmt) {
            sqlite3_finalize(slot->stmt);
            slot->stmt = nullptr;
        }
    }
    cache_.clear();
    tables_.clear();
    tablesRead_ = false;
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

namespace {
// Statements kept per connection; past this many (texts built from many
// filter combinations) the idle ones are dropped and prepared again.
constexpr std::size_t kCachedStatements = 96;
} // namespace

// Finds a statement by its exact text, so two spellings of one query take two slots. Parameters
// belong in bindings rather than in the text, or each value would fill a slot of its own.
Statement Connection::cached(std::string_view sql) const {
    if (!db_) {
        throw DbError("no database open for: " + std::string(sql));
    }
    std::string key(sql);
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        // The same query may run inside a loop over its own rows. Sharing the slot would reset the
        // outer loop's cursor, so the inner one gets a private statement.
        if (it->second->inUse) {
            return Statement(*this, sql);
        }
        return Statement(it->second, db_, sql);
    }
    // Drops the idle slots together, not just the oldest. With 96 slots of which 3 are on loan, 3
    // remain and the new one makes 4; if all are on loan, the cache grows past the limit.
    if (cache_.size() >= kCachedStatements) {
        for (auto i = cache_.begin(); i != cache_.end();) {
            if (i->second->inUse) {
                ++i;
                continue;
            }
            sqlite3_finalize(i->second->stmt);
            i = cache_.erase(i);
        }
    }
    auto slot = std::make_shared<detail::CachedStatement>();
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db_, key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT,
                           &slot->stmt, &tail) != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db_);
        throw DbError(message + " in: " + key);
    }
    // A text of only spaces or comments prepares without error but yields no statement.
    if (!slot->stmt) {
        throw DbError("empty statement: " + key);
    }
    // Stored only after a successful prepare, so a faulty text leaves no slot behind.
    cache_.emplace(key, slot);
    return Statement(slot, db_, sql);
}

void Connection::readTableNames() const {
    tables_.clear();
    // The escape makes the underscore literal, since LIKE would otherwise match any character
    // there: "sqlite_sequence" is left out, a table called "sqlitex" is kept.
    Statement s = cached("SELECT name FROM sqlite_master WHERE type = 'table' "
                         "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    while (s.step()) {
        if (Field f = s.column(0)) {
            tables_.insert(*f);
        }
    }
    tablesRead_ = true;
}

// A hit is answered from the remembered names; a miss costs a query each time.
bool Connection::hasTable(std::string_view name) const {
    if (!db_) {
        throw DbError("no database open");
    }
    std::string key(name);
    if (tablesRead_ && tables_.count(key)) {
        return true;
    }
    // Unknown (or never read): the file may have gained it since.
    readTableNames();
    return tables_.count(key) != 0;
}

// ---- the pool ----

namespace {

// The path is the key; device and inode tell which file on disk the connection really opened.
// holders counts the acquires not yet released.
struct PoolEntry {
    std::filesystem::path file;
    std::shared_ptr<Connection> connection;
    dev_t device = 0;
    ino_t inode = 0;
    int holders = 0;
};

struct Pool {
    std::list<PoolEntry> entries; // most recently used first
    // Connections taken out of the pool while held or inside a bracket:
    // kept alive until both are over (a Transaction points at its
    // connection), then closed.
    std::vector<std::shared_ptr<Connection>> lingering;
    // Runs at thread end and closes even connections somebody still holds; their shared pointers
    // then refer to a closed Connection.
    ~Pool() {
        for (auto& e : entries) {
            if (e.connection) {
                e.connection->close();
            }
        }
    }
};

// One pool per thread, so no lock is needed. A connection must be released on the thread that
// acquired it, because release() searches only the calling thread's pool.
Pool& pool() {
    thread_local Pool p;
    return p;
}

// Leaves device and inode untouched when the file cannot be found.
bool identify(const std::filesystem::path& file, dev_t& device, ino_t& inode) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return false;
    }
    device = info.st_dev;
    inode = info.st_ino;
    return true;
}

// Works on the text alone: "data/./a.db" and "data/a.db" share a key, while a relative and an
// absolute path to one file do not.
std::filesystem::path poolKey(const std::filesystem::path& file) {
    return file.lexically_normal();
}

// Brackets count as well as holders, because a Transaction keeps a plain pointer to the connection
// and is no holder.
bool busy(const PoolEntry& e) {
    return e.holders > 0 || e.connection->openBrackets() > 0;
}

// Takes an entry out of the pool: closed now when nobody uses it, else
// closed once its holders and brackets are done.
void retire(Pool& p, PoolEntry& e) {
    // The entry stays in the list; the caller erases it afterwards.
    if (busy(e)) {
        p.lingering.push_back(e.connection);
    } else {
        e.connection->close();
    }
}

// First closes lingering connections that only the list still refers to, then trims idle entries.
// The list runs from most to least recently used, so with keep 2 and three idle entries the last
// one goes. Busy entries are neither closed nor counted.
void closeIdleBeyond(Pool& p, std::size_t keep) {
    std::erase_if(p.lingering, [](const std::shared_ptr<Connection>& c) {
        if (c.use_count() > 1 || c->openBrackets() > 0) {
            return false;
        }
        c->close();
        return true;
    });
    std::size_t idle = 0;
    for (auto it = p.entries.begin(); it != p.entries.end();) {
        if (busy(*it)) {
            ++it;
            continue;
        }
        if (++idle > keep) {
            it->connection->close();
            it = p.entries.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

// A path match alone is not enough: if the file was replaced, the old connection would go on
// reading the former one, so device and inode must match too. On a hit the mode plays no part,
// since nothing is opened.
std::shared_ptr<Connection> ConnectionPool::acquire(const std::filesystem::path& file, OpenMode mode) {
    Pool& p = pool();
    const std::filesystem::path key = poolKey(file);
    dev_t device = 0;
    ino_t inode = 0;
    const bool exists = identify(key, device, inode);
    for (auto it = p.entries.begin(); it != p.entries.end(); ++it) {
        if (it->file != key) {
            continue;
        }
        if (exists && it->device == device && it->inode == inode) {
            // splice moves the node without copying it, so the entry found is now the front one.
            p.entries.splice(p.entries.begin(), p.entries, it);
            PoolEntry& e = p.entries.front();
            ++e.holders;
            const int busy = Connection::busyTimeoutMs();
            if (e.connection->busyMs_ != busy) {
                e.connection->busyMs_ = busy;
                sqlite3_busy_timeout(e.connection->get(), busy);
            }
            return e.connection;
        }
        // Another file now (or none): the old connection goes; holders keep
        // theirs until they give it back.
        retire(p, *it);
        p.entries.erase(it);
        break;
    }
    auto connection = std::make_shared<Connection>(key, mode);
    PoolEntry e;
    e.file = key;
    e.connection = connection;
    e.holders = 1;
    // Asked again after opening, as the open itself may have created the file.
    if (!identify(key, e.device, e.inode)) {
        // Opened but not found by path (an in-memory name, a race): used
        // once, never shared.
        return connection;
    }
    TAVRIN_ASSERT(std::none_of(p.entries.begin(), p.entries.end(),
                               [&](const PoolEntry& other) { return other.file == key; }),
                  "one pooled connection per file");
    p.entries.push_front(std::move(e));
    // The new entry already has a holder, so this sweep cannot close it.
    closeIdleBeyond(p, kIdle);
    return connection;
}

void ConnectionPool::release(std::shared_ptr<Connection>& connection) {
    if (!connection) {
        return;
    }
    Pool& p = pool();
    auto it = std::find_if(p.entries.begin(), p.entries.end(),
                           [&](const PoolEntry& e) { return e.connection == connection; });
    const bool pooled = it != p.entries.end();
    TAVRIN_ASSERT(!pooled || it->holders > 0, "a pooled connection given back more often than it was taken");
    // Outside the pool the caller's pointer must be the only one left. A lingering connection has
    // a second reference in its list, so it is not closed here but by the sweep below.
    const bool last = pooled ? --it->holders == 0 : connection.use_count() == 1;
    // Autocommit is off while a transaction is open. With a bracket open, the Transaction object
    // is the one to end it, so it is left alone.
    if (last && connection->get() && sqlite3_get_autocommit(connection->get()) == 0 &&
        connection->openBrackets() == 0) {
        // A transaction begun by raw SQL and never ended: closing used to
        // roll it back, so giving the connection back does too.
        try {
            connection->exec("ROLLBACK");
        } catch (const DbError&) {
        }
    }
    if (!pooled && last) {
        connection->close();
    }
    // Must come before the sweep, which closes a lingering connection only when its use count has
    // dropped to 1.
    connection.reset();
    closeIdleBeyond(p, kIdle);
}

// A connection in use is only taken out of the pool: its holder can go on with it, while the next
// acquire of this path opens a new one.
void ConnectionPool::closeFile(const std::filesystem::path& file) {
    Pool& p = pool();
    const std::filesystem::path key = poolKey(file);
    for (auto it = p.entries.begin(); it != p.entries.end(); ++it) {
        if (it->file == key) {
            retire(p, *it);
            p.entries.erase(it);
            return;
        }
    }
}

// Covers the calling thread's pool only.
void ConnectionPool::closeAll() {
    Pool& p = pool();
    for (auto& e : p.entries) {
        retire(p, e);
    }
    p.entries.clear();
}

std::size_t ConnectionPool::size() {
    return pool().entries.size();
}

// Compiles a statement of its own, outside the cache. slot_ stays empty, which is how finalize()
// knows to destroy the handle rather than give it back.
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

// stmt_ is read from the slot before the pointer is moved into slot_. Members are initialised in
// declaration order, so stmt_ must be declared ahead of slot_.
Statement::Statement(std::shared_ptr<detail::CachedStatement> slot, sqlite3* db, std::string_view sql)
    : stmt_(slot->stmt), db_(db), sql_(sql), slot_(std::move(slot)) {
    slot_->inUse = true;
}

Statement::~Statement() {
    finalize();
}

Statement::Statement(Statement&& other) noexcept
    : stmt_(other.stmt_), db_(other.db_), sql_(std::move(other.sql_)), slot_(std::move(other.slot_)) {
    // The moved slot_ is empty already; with stmt_ null as well, the source's destructor does
    // nothing.
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        finalize();
        stmt_ = other.stmt_;
        db_ = other.db_;
        sql_ = std::move(other.sql_);
        slot_ = std::move(other.slot_);
        other.stmt_ = nullptr;
    }
    return *this;
}

void Statement::finalize() {
    if (slot_) {
        // A borrowed statement goes back to its connection, reset so it
        // holds no read lock and no values.
        if (slot_->orphaned) {
            // The connection was closed during the loan. If this was its last statement,
            // finalising it also completes the close that sqlite3_close_v2 put off.
            sqlite3_finalize(slot_->stmt);
            slot_->stmt = nullptr;
        } else if (stmt_) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
        // From here on cached() may lend the slot again.
        slot_->inUse = false;
        slot_.reset();
        stmt_ = nullptr;
        return;
    }
    if (stmt_) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement& Statement::bind(int index, const SqlValue& value) {
    int rc = SQLITE_OK;
    if (const auto* s = std::get_if<std::string>(&value)) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the value may be a temporary. The
        // explicit size keeps NUL bytes inside the text.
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
        // SQLite numbers parameters from 1: values[0] goes to parameter 1. Parameters beyond the
        // list keep what they had.
        bind(static_cast<int>(i) + 1, values[i]);
    }
    return *this;
}

Statement& Statement::bind(std::string_view name, const SqlValue& value) {
    // The name includes its prefix, as in ":id"; without it SQLite finds no match.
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

// Reads past any rows, since a statement that returns some is finished only when step() says so.
void Statement::run() {
    while (step()) {
    }
}

// Bindings go too, so a parameter not bound again reads as NULL in the next run.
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
    // Asked after sqlite3_column_text, because converting a number to text changes the byte count.
    // The NULL test comes before both, as a conversion may affect the reported type.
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

// Follows SQLite's conversion: NULL gives 0 and the text "12x" gives 12, where parseInteger would
// report nothing.
std::int64_t Statement::columnInt(int index) const {
    return sqlite3_column_int64(stmt_, index);
}

namespace {
// Shared by all threads, so nested savepoints get different names and a rollback finds its own.
std::atomic<unsigned> savepointCounter{0};
}

// Autocommit on means no transaction is open, so a real one begins; otherwise a savepoint nests in
// the open one and kind has no effect. IMMEDIATE takes the write lock at once, so a competing
// writer shows here and not half-way through the changes. An empty name_ later marks the outer
// form.
Transaction::Transaction(const Connection& db, Kind kind) : db_(&db) {
    if (db.get() && sqlite3_get_autocommit(db.get()) != 0) {
        db.exec(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
    } else {
        name_ = "tavrin_tx_" + std::to_string(++savepointCounter);
        db.exec("SAVEPOINT " + name_);
    }
    // Counted only once the SQL succeeded: if it throws, no destructor runs to take the count
    // back.
    ++db.brackets_;
}

void Transaction::end() {
    if (open_) {
        open_ = false;
        TAVRIN_ASSERT(db_->brackets_ > 0, "a transaction bracket ended that its connection does not count");
        --db_->brackets_;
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
        end();
        return;
    }
    // Releasing a savepoint only merges its changes into the enclosing transaction, which can
    // still undo them.
    end();
    db_->exec("RELEASE " + name_);
}

void Transaction::rollback() {
    if (!open_) {
        return;
    }
    // Marked as ended before the SQL runs, so a ROLLBACK that throws is not tried again by the
    // destructor.
    end();
    const Connection* db = db_;
    if (name_.empty()) {
        // An error may already have ended the transaction (SQLite rolls back
        // by itself on some failures, such as a full disk).
        if (db->get() && sqlite3_get_autocommit(db->get()) == 0)
            db->exec("ROLLBACK");
        return;
    }
    db->exec("ROLLBACK TO " + name_);
    // ROLLBACK TO undoes the changes but leaves the savepoint standing; RELEASE removes it.
    db->exec("RELEASE " + name_);
}

// Inner quotes are doubled: a"b becomes "a""b".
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
