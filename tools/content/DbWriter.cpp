// Database writer (see DbWriter.h).
#include "DbWriter.h"

#include <fstream>
#include <functional>
#include <stdexcept>

#include "Db.h"

namespace tavrin::content {

namespace {

// Turns the in-memory catalogue into SQLite files. writeDatabases picks the tables, rowsOf turns
// each list into rows through toRow, and writeOne runs the schema statements and the inserts in
// one transaction on a temporary file. That file replaces the target only after everything has
// succeeded, because an exception leaves before the rename. The files are replaced one by one, so
// a failure in a later one leaves the earlier ones already new.
template <class T> std::vector<Row> rowsOf(const std::vector<T>& items) {
    std::vector<Row> out;
    out.reserve(items.size());
    for (const auto& i : items) out.push_back(i.toRow());
    return out;
}

void writeOne(const std::filesystem::path& target, const std::vector<std::string>& statements,
              const std::function<void(Db&)>& fill) {
    auto tmp = target;
    tmp += ".tmp";
    // A file left by an earlier failed run would already hold the tables, and creating them again
    // would fail.
    std::filesystem::remove(tmp);
    {
        Db db(tmp, false);
        // Giving up the journal and syncing is bearable because a broken temporary file is simply
        // discarded.
        db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
        db.exec("BEGIN");
        for (const auto& s : statements) db.exec(s);
        fill(db);
        db.exec("COMMIT");
        // SQLite refuses VACUUM inside a transaction, so it has to follow the COMMIT.
        db.exec("VACUUM");
    }
    std::filesystem::rename(tmp, target);
}

} // namespace

void writeVersionFile(const std::filesystem::path& dir, int onlineVersion, int lowestAppVersion) {
    std::filesystem::create_directories(dir);
    std::string text = std::to_string(onlineVersion) + ":" + std::to_string(lowestAppVersion);
    auto tmp = dir / "qalvo20Version.txt.tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing here brings out a write error before the rename, while the old version file is
        // still in place.
        if (!out.flush()) throw std::runtime_error("cannot write " + tmp.string());
    }
    std::filesystem::rename(tmp, dir / "qalvo20Version.txt");
}

void writeDatabases(const Catalogue& cat, const SchemaFile& schema, const std::filesystem::path& dir,
                    bool withSaved) {
    std::filesystem::create_directories(dir);
    std::vector<std::string> codes;
    for (const auto& q : cat.qualities) codes.push_back(q.code);

    writeOne(dir / "players20.db", schema.statements("players20.db", codes), [&](Db& db) {
        for (const auto& q : cat.qualities) {
            // A quality without cards keeps an empty table; cards under a code that is not in
            // qualities are not written.
            auto it = cat.cards.find(q.code);
            if (it != cat.cards.end()) db.insertRows(q.code, rowsOf(it->second));
        }
    });
    writeOne(dir / "info20.db", schema.statements("info20.db"), [&](Db& db) {
        db.insertRows("packs", rowsOf(cat.packs));
        db.insertRows("playerquality", rowsOf(cat.qualities));
        db.insertRows("nations", rowsOf(cat.nations));
        db.insertRows("leagues", rowsOf(cat.leagues));
        db.insertRows("clubs", rowsOf(cat.clubs));
        db.insertRows("formations", rowsOf(cat.formations));
        db.insertRows("sbc", rowsOf(cat.sbc));
        db.insertRows("sbcinfo", rowsOf(cat.sbcInfo));
        db.insertRows("presavedsquads", rowsOf(cat.presaved));
        // The witness table is created here and not by the schema statements, with columns id and
        // player0 to player10, matching the eleven keys.
        std::string create = std::string("CREATE TABLE ") + kWitnessTable + " (id TEXT NOT NULL UNIQUE";
        for (int i = 0; i < 11; ++i) create += ", player" + std::to_string(i) + " TEXT";
        db.exec(create + ")");
        std::vector<Row> w;
        for (const auto& x : cat.witnesses) {
            Row r{x.id};
            for (const auto& k : x.keys) r.push_back(k);
            w.push_back(r);
        }
        db.insertRows(kWitnessTable, w);
    });
    if (withSaved) writeOne(dir / "saved20.db", schema.statements("saved20.db"), [](Db&) {});
}

} // namespace tavrin::content
