// Counting the collection's entries; see CollectionCounts.h.
#include "collection/CollectionCounts.h"

#include "data/Schema.h"

namespace tavrin::collection {

namespace {

// Fills `current` of every entry from the club and `max` from the
// catalogue; each file is opened once.
template <class Current, class Max>
void count(data::dbAccess& db, std::vector<Entry>& entries, Current current, Max max) {
    // The current callback runs while the saved database is open and max while the players
    // database is open, so each callback must query just the file of its own pass. Swapping the
    // two at a call would compile and ask the wrong database.
    db.OpenDB(data::savedDb);
    for (Entry& e : entries)
        e.current = current(e.id);
    db.CloseDB();
    db.OpenDB(data::playersDb);
    for (Entry& e : entries)
        e.max = max(e.id);
    db.CloseDB();
}

} // namespace

// Column 0 of a quality row becomes the entry's id and column 1 its name; both figures start at 0
// until count() fills them.
std::vector<Entry> qualityEntries(data::dbAccess& db, const data::RecordList& qualities) {
    std::vector<Entry> out;
    for (const data::Record& q : qualities)
        out.push_back({data::text(q, 0), data::text(q, 1), 0, 0});
    count(
        db, out, [&](const std::string& id) { return db.getPlayerCountClass(id); },
        [&](const std::string& id) { return db.getMaxPlayerCountClass(id); });
    return out;
}

// The rows are cut to the page before counting, so a page costs queries for at most 24 nations.
std::vector<Entry> nationEntries(data::dbAccess& db, const data::RecordList& qualities,
                                 const data::RecordList& nations, int offset) {
    std::vector<Entry> page;
    for (std::size_t i : nationPageRows(nations.size(), offset))
        page.push_back({data::text(nations[i], 0), data::text(nations[i], 1), 0, 0});
    count(
        db, page, [&](const std::string& id) { return db.getPlayerCountNation(id); },
        [&](const std::string& id) { return db.getMaxPlayerCountNation(qualities, id); });
    // Dropping entries after the cut can leave a page short or even empty while later rows still
    // exist, so use moreNationRows, not the returned size, to tell whether to go on.
    std::erase_if(page, [](const Entry& e) { return e.max <= 0; });
    return page;
}

std::vector<Entry> clubEntries(data::dbAccess& db, const data::RecordList& qualities,
                               const data::RecordMap& clubs, const std::string& leagueId) {
    std::vector<Entry> out;
    // The ids come from the same map, so clubs.at(id) cannot throw here.
    for (const std::string& id : clubsOfLeague(clubs, leagueId))
        out.push_back({id, data::text(clubs.at(id), 2), 0, 0});
    count(
        db, out, [&](const std::string& id) { return db.getPlayerCountClub(id); },
        [&](const std::string& id) { return db.getMaxPlayerCountClub(qualities, id); });
    std::erase_if(out, [](const Entry& e) { return e.max <= 0; });
    return out;
}

// Id and name stay empty because the result stands for no single entry.
Entry overallEntry(data::dbAccess& db, const data::RecordList& qualities) {
    Entry e;
    db.OpenDB(data::savedDb);
    e.current = db.getPlayerCountClub();
    db.CloseDB();
    db.OpenDB(data::playersDb);
    e.max = db.getMaxPlayerCountAll(qualities);
    db.CloseDB();
    return e;
}

} // namespace tavrin::collection
