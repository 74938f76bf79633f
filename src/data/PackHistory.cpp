// The pack history in saved20.db; see PackHistory.h.
#include "data/PackHistory.h"

#include "platform/core/Clock.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace tavrin::data {

namespace {

// Writes opened packs into packHistory and packHistoryCards and reads them back as pages, card
// lists and tallies. recordOpenedPack stores the head row first, then one row per card under the
// head's id. A card's slot is its index in the pack, and the head's best is such a slot, which
// packHistoryPage joins on. cardOf is the shared reader of card columns: it expects playerKey,
// quality, name, rating, drawGroup and guaranteed in that order from field `at` on, and turns a
// NULL group back into -1.
OpenedCard cardOf(const Record& r, std::size_t at) {
    OpenedCard c;
    c.key = text(r, at);
    c.quality = text(r, at + 1);
    c.name = text(r, at + 2);
    c.rating = static_cast<int>(integerOr(r, at + 3, 0));
    c.drawGroup = static_cast<int>(integerOr(r, at + 4, -1));
    c.guaranteed = integerOr(r, at + 5, 0) != 0;
    return c;
}

} // namespace

std::int64_t recordOpenedPack(const Connection& saved, const OpenedPack& pack) {
    // SQLite's autocommit flag is non-zero while no transaction is open, so a non-zero answer
    // means the rows would be committed one by one.
    if (!saved || sqlite3_get_autocommit(saved.get()) != 0)
        throw DbError("pack history outside a transaction");
    if (pack.cards.empty())
        throw DbError("pack history: pack " + pack.packId + " has no cards");
    if (pack.best >= pack.cards.size())
        throw DbError("pack history: pack " + pack.packId + " has no card " +
                      std::to_string(pack.best));
    Statement head(saved, "INSERT INTO packHistory (openedAt, packId, source, odds, best, walkout, "
                          "cardCount) VALUES (?, ?, ?, ?, ?, ?, ?)");
    head.bindAll({calendar::now().text(), pack.packId, pack.source, pack.odds,
                  static_cast<std::int64_t>(pack.best), std::int64_t{pack.walkout ? 1 : 0},
                  static_cast<std::int64_t>(pack.cards.size())});
    head.run();
    // Read before the card inserts, since each of them changes the connection's last row id.
    const std::int64_t id = sqlite3_last_insert_rowid(saved.get());
    Statement card(saved, "INSERT INTO packHistoryCards (historyId, slot, playerKey, quality, name, "
                          "rating, drawGroup, guaranteed) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (std::size_t i = 0; i < pack.cards.size(); ++i) {
        const OpenedCard& c = pack.cards[i];
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset comes before bindAll on each round.
        card.reset();
        // The slot counts from 0. An unknown draw group (negative) is stored as NULL, not as a
        // number, so it stays apart from groups 0 and up.
        card.bindAll({id, static_cast<std::int64_t>(i), c.key, c.quality, c.name,
                      std::int64_t{c.rating},
                      c.drawGroup < 0 ? SqlValue() : SqlValue(std::int64_t{c.drawGroup}),
                      std::int64_t{c.guaranteed ? 1 : 0}});
        card.run();
    }
    return id;
}

// Sorts by row id, not by openedAt, so a changed clock does not reorder the list. Offset 40 with
// limit 20 gives the 41st to the 60th newest pack. The LEFT JOIN keeps a pack listed even when no
// card row matches its best slot; its best card then has empty texts, rating 0 and group -1.
std::vector<HistoryEntry> packHistoryPage(const Connection& saved, int offset, int limit) {
    Statement s(saved,
                "SELECT h.id, h.openedAt, h.packId, h.source, h.walkout, h.cardCount, c.playerKey, "
                "c.quality, c.name, c.rating, c.drawGroup, c.guaranteed FROM packHistory h "
                "LEFT JOIN packHistoryCards c ON c.historyId = h.id AND c.slot = h.best "
                "ORDER BY h.id DESC LIMIT ? OFFSET ?");
    // SQLite takes a negative LIMIT as no limit at all; clamped to 0 it gives an empty page
    // instead.
    s.bindAll({std::int64_t{std::max(0, limit)}, std::int64_t{std::max(0, offset)}});
    std::vector<HistoryEntry> out;
    while (s.step()) {
        Record r = s.row();
        HistoryEntry e;
        e.id = s.columnInt(0);
        e.at = text(r, 1);
        e.packId = text(r, 2);
        e.source = text(r, 3);
        e.walkout = s.columnInt(4) != 0;
        e.cardCount = static_cast<int>(s.columnInt(5));
        // The card columns start at field 6, after the six columns of the head.
        e.best = cardOf(r, 6);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<OpenedCard> packHistoryCards(const Connection& saved, std::int64_t historyId) {
    Statement s(saved, "SELECT playerKey, quality, name, rating, drawGroup, guaranteed FROM "
                       "packHistoryCards WHERE historyId = ? ORDER BY slot");
    s.bind(1, historyId);
    std::vector<OpenedCard> out;
    while (s.step())
        out.push_back(cardOf(s.row(), 0));
    return out;
}

std::int64_t packHistoryCount(const Connection& saved) {
    Statement s(saved, "SELECT count(*) FROM packHistory");
    return s.step() ? s.columnInt(0) : 0;
}

// Works in two passes: the first makes one tally per pack id and odds text, the second adds the
// card counts to it. Counting both in one join would repeat each pack once per card and inflate
// packs and walkouts.
std::vector<PackTally> packTallies(const Connection& saved) {
    std::vector<PackTally> out;
    // Holds positions in `out` rather than pointers, because push_back may move the tallies.
    std::map<std::pair<std::string, std::string>, std::size_t> index;
    {
        Statement packs(saved, "SELECT packId, odds, count(*), sum(walkout) FROM packHistory "
                               "GROUP BY packId, odds ORDER BY count(*) DESC, min(id)");
        while (packs.step()) {
            Record r = packs.row();
            PackTally t;
            t.packId = text(r, 0);
            t.odds = text(r, 1);
            t.packs = packs.columnInt(2);
            t.walkouts = packs.columnInt(3);
            // Has to come before the move, which takes the texts out of t.
            index[{t.packId, t.odds}] = out.size();
            out.push_back(std::move(t));
        }
    }
    Statement cards(saved, "SELECT h.packId, h.odds, c.quality, c.drawGroup, count(*) "
                           "FROM packHistoryCards c JOIN packHistory h ON h.id = c.historyId "
                           "WHERE c.guaranteed = 0 "
                           "GROUP BY h.packId, h.odds, c.quality, c.drawGroup");
    while (cards.step()) {
        Record r = cards.row();
        auto it = index.find({text(r, 0), text(r, 1)});
        if (it == index.end())
            continue;
        PackTally& t = out[it->second];
        const std::int64_t n = cards.columnInt(4);
        t.cards += n;
        // A NULL group reads as -1: such cards count in `cards` and by quality but in no group, so
        // groupCards may add up to less than cards.
        const std::int64_t g = integerOr(r, 3, -1);
        if (g >= 0 && g < 4)
            t.groupCards[g] += n;
        const std::string q = text(r, 2);
        // One quality can arrive in several rows, one per draw group: 5 cards from group 1 and 3
        // from group 2 make one entry of 8.
        auto qi = std::find_if(t.qualityCards.begin(), t.qualityCards.end(),
                               [&](const auto& p) { return p.first == q; });
        if (qi == t.qualityCards.end())
            t.qualityCards.emplace_back(q, n);
        else
            qi->second += n;
    }
    for (PackTally& t : out)
        std::stable_sort(t.qualityCards.begin(), t.qualityCards.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

} // namespace tavrin::data
