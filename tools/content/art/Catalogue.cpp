// Catalogue reading for the art build (read-only SQLite connections).
#include "Catalogue.h"

#include <sqlite3.h>

#include <functional>
#include <set>
#include <sstream>

namespace tavrin::art {

namespace {

using Row = std::vector<std::string>;

// Owns one read-only connection for its lifetime and keeps the latest error text. An empty error_
// means ok, so a failed open or a failed query both make ok() false.
class Db {
public:
    explicit Db(const std::filesystem::path& file)
    {
        // SQLite usually hands back a handle even when opening fails, which is where the message
        // comes from. The destructor closes it in that case too, and closing a null handle does
        // nothing.
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            error_ = db_ ? sqlite3_errmsg(db_) : "cannot open";
        }
    }
    ~Db() { sqlite3_close(db_); }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Runs a query and hands every row (all cells as text, NULL as "") to fn.
    bool each(const std::string& sql, const std::function<void(const Row&)>& fn)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            error_ = sqlite3_errmsg(db_) + std::string(" in: ") + sql;
            return false;
        }
        Row row;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const int n = sqlite3_column_count(st);
            // One Row is reused for all results and reset here, so a NULL cell does not keep the
            // previous row's text. The callback must copy what it wants to keep.
            row.assign(n, {});
            for (int i = 0; i < n; ++i) {
                const auto* text = sqlite3_column_text(st, i);
                if (text)
                    row[i] = reinterpret_cast<const char*>(text);
            }
            fn(row);
        }
        sqlite3_finalize(st);
        // The loop ends on completion or on an error midway. In the second case the rows already
        // passed to fn remain handled, and only the return value tells the caller that the result
        // is partial.
        if (rc != SQLITE_DONE) {
            error_ = sqlite3_errmsg(db_);
            return false;
        }
        return true;
    }

private:
    sqlite3* db_ = nullptr;
    std::string error_;
};

// Lets the SELECT * readers index by position: a table with fewer columns yields empty strings
// instead of an out-of-range access.
std::string cell(const Row& row, size_t i)
{
    return i < row.size() ? row[i] : std::string();
}

// Identifier quoting for a quality code used as a table name.
std::string quoted(const std::string& name)
{
    // Inner quotes are doubled as SQL requires, so a"b becomes "a""b" and stays one identifier.
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

template <class T, class Key>
void appendNew(std::vector<T>& into, const T& row, Key key)
{
    // A linear scan for the key, so the first row seen wins and input order is kept. Because the
    // target vector outlives one call, this also drops repeats from folders read earlier.
    for (const auto& existing : into)
        if (key(existing) == key(row))
            return;
    into.push_back(row);
}

} // namespace

// Expects "x:y:position". For "0.5:0.9:ST" the colons are at 3 and 7, giving x = 0.5, y = 0.9 and
// position "ST". Anything after the second colon belongs to the position, which must not be empty.
std::optional<FormationSlot> parseSlot(const std::string& text)
{
    const auto a = text.find(':');
    if (a == std::string::npos)
        return std::nullopt;
    const auto b = text.find(':', a + 1);
    if (b == std::string::npos)
        return std::nullopt;
    FormationSlot slot;
    try {
        size_t used = 0;
        slot.x = std::stod(text.substr(0, a), &used);
        // std::stod stops quietly at the first character it cannot use. Comparing the consumed
        // length with the field's length rejects "0.5x", where 3 of 4 characters are read.
        if (used != a)
            return std::nullopt;
        slot.y = std::stod(text.substr(a + 1, b - a - 1), &used);
        if (used != b - a - 1)
            return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    slot.position = text.substr(b + 1);
    if (slot.position.empty())
        return std::nullopt;
    return slot;
}

// Adds one folder to the catalogue and can be called for several in turn; for a repeated key the
// row read first stays. On failure it sets error and returns false, but rows added before that
// remain in the catalogue.
bool readCatalogue(const std::filesystem::path& folder, Catalogue& into, std::string& error)
{
    const auto infoFile = folder / "info20.db";
    const auto playersFile = folder / "players20.db";
    for (const auto& f : {infoFile, playersFile}) {
        if (!std::filesystem::is_regular_file(f)) {
            error = "missing " + f.string();
            return false;
        }
    }
    Db info(infoFile);
    if (!info.ok()) {
        error = infoFile.string() + ": " + info.error();
        return false;
    }
    // Each query runs only if the earlier ones succeeded, so info.error() after the chain
    // describes the first failure.
    bool ok = true;
    std::vector<std::string> ownQualities; // the player tables of this folder
    ok = ok && info.each("SELECT * FROM playerquality", [&](const Row& r) {
        // Recorded even when the quality is already known from another folder, because this
        // folder's own player table still has to be read below.
        ownQualities.push_back(cell(r, 0));
        appendNew(into.qualities, QualityRow{cell(r, 0), cell(r, 1), cell(r, 2), cell(r, 3), cell(r, 4), cell(r, 5)},
                  [](const QualityRow& q) { return q.id; });
    });
    ok = ok && info.each("SELECT * FROM nations", [&](const Row& r) {
        appendNew(into.nations, NamedRow{cell(r, 0), cell(r, 1)}, [](const NamedRow& n) { return n.id; });
    });
    ok = ok && info.each("SELECT * FROM leagues", [&](const Row& r) {
        appendNew(into.leagues, NamedRow{cell(r, 0), cell(r, 1)}, [](const NamedRow& n) { return n.id; });
    });
    ok = ok && info.each("SELECT * FROM clubs", [&](const Row& r) {
        appendNew(into.clubs, ClubRow{cell(r, 0), cell(r, 1), cell(r, 2)}, [](const ClubRow& c) { return c.id; });
    });
    ok = ok && info.each("SELECT * FROM packs", [&](const Row& r) {
        // Packs are keyed by image, not by id, so several packs showing one picture yield a single
        // row.
        appendNew(into.packs, PackRow{cell(r, 0), cell(r, 1), cell(r, 2), cell(r, 11)},
                  [](const PackRow& p) { return p.image; });
    });
    ok = ok && info.each("SELECT * FROM formations", [&](const Row& r) {
        FormationRow f;
        f.name = cell(r, 0);
        for (size_t i = 1; i <= 11; ++i)
            if (auto slot = parseSlot(cell(r, i)))
                f.slots.push_back(*slot);
        std::stringstream links(cell(r, 12));
        std::string pair;
        // Splits the links column at '/', so "0:1/1:2" gives (0, 1) and (1, 2). A piece without a
        // colon or with unreadable numbers is skipped and the rest still count.
        while (std::getline(links, pair, '/')) {
            const auto c = pair.find(':');
            if (c == std::string::npos)
                continue;
            try {
                f.links.emplace_back(std::stoi(pair.substr(0, c)), std::stoi(pair.substr(c + 1)));
            } catch (...) {
            }
        }
        appendNew(into.formations, f, [](const FormationRow& x) { return x.name; });
    });
    ok = ok && info.each("SELECT * FROM sbc", [&](const Row& r) {
        const std::string code = cell(r, 1);
        // Only codes starting with "r#" name a picture, and the part after the prefix is stored. A
        // bare "r#" is passed over.
        if (code.rfind("r#", 0) == 0 && code.size() > 2)
            appendNew(into.sbcPictures, code.substr(2), [](const std::string& s) { return s; });
    });
    if (!ok) {
        error = infoFile.string() + ": " + info.error();
        return false;
    }

    Db players(playersFile);
    if (!players.ok()) {
        error = playersFile.string() + ": " + players.error();
        return false;
    }
    // Seeding both sets from the catalogue carries the duplicate check across folders, and the
    // lookup stays quick where appendNew would scan the whole list for each player.
    std::set<std::string> seenFaces;
    for (const auto& f : into.faces)
        seenFaces.insert(f.face);
    std::set<std::string> seenPositions(into.positions.begin(), into.positions.end());
    for (const auto& q : ownQualities) {
        const bool read = players.each("SELECT FACE, CLUB, NATION, POSITION FROM " + quoted(q), [&](const Row& r) {
            // insert().second is true only on the first sight of a face, so a face keeps the club
            // and nation of the first player found with it.
            if (!r[0].empty() && seenFaces.insert(r[0]).second)
                into.faces.push_back(FaceRow{r[0], r[1], r[2]});
            if (!r[3].empty() && seenPositions.insert(r[3]).second)
                into.positions.push_back(r[3]);
        });
        if (!read) {
            error = playersFile.string() + ": " + players.error();
            return false;
        }
        bool known = false;
        // One sample per quality across all folders. An empty table adds none, so a later folder
        // can still supply it.
        for (const auto& sc : into.samples)
            known = known || sc.quality == q;
        // Takes the highest rated player as the sample. The cast makes the order numeric; compared
        // as text, "9" would rank above "85".
        if (!known)
            players.each("SELECT NAME, RATING, POSITION, PACE, SHOOT, PASSING, DRIBBLING, DEFENDING, PHYSICAL, NATION, "
                         "CLUB, FACE FROM " + quoted(q) + " ORDER BY CAST(RATING AS INTEGER) DESC LIMIT 1",
                         [&](const Row& r) {
                             // The indices follow the SELECT list: 0 to 2 are name, rating and
                             // position, 3 to 8 the six attributes, and 9 to 11 nation, club and
                             // face. Reordering the columns means changing both places.
                             SampleCard sc{q, r[0], r[1], r[2], r[9], r[10], r[11], {}};
                             for (int i = 0; i < 6; ++i)
                                 sc.attributes[i] = r[3 + i];
                             into.samples.push_back(sc);
                         });
    }
    return true;
}

} // namespace tavrin::art
