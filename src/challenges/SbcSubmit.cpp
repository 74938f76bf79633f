// One transaction per solved challenge or completed group; see SbcSubmit.h.
#include "challenges/SbcSubmit.h"

#include "data/ClubChange.h"
#include "data/ClubLedger.h"
#include "data/Schema.h"
#include "platform/core/Log.h"

#include <sqlite3.h>

#include <set>

namespace tavrin::challenges {

// Settles a solved challenge or completed group: the used cards leave the club, the rewards come
// in and the solve is recorded. Both public entry points go through pay, which checks its input
// and reads the reward cards first, then makes its changes inside one changeClub call. The helpers
// report trouble by throwing, which abandons the change, and the caller gets an error text in the
// result. Challenges in groups 21 and 22 are not recorded, so they can be paid again.
bool isRepeatableGroup(std::string_view group) {
    return group == "21" || group == "22";
}

namespace {

std::int64_t savedRows(const data::Connection& saved, const std::string& id) {
    data::Statement s = saved.cached("SELECT COUNT(*) FROM savedSBC WHERE id = ?");
    s.bind(1, data::SqlValue(id));
    return s.step() ? s.columnInt(0) : 0;
}

// A missing row reads as 0, which lets takeOneCopy check its result the same way after a delete as
// after an update.
std::int64_t copies(const data::Connection& saved, const std::string& id, const std::string& quality) {
    data::Statement s = saved.cached("SELECT COUNT FROM savedPlayers WHERE ID = ? AND CLASSID = ?");
    s.bind(1, data::SqlValue(id)).bind(2, data::SqlValue(quality));
    return s.step() ? s.columnInt(0) : 0;
}

// Records id under category and group, checking that exactly one row is new.
void record(data::dbAccess& club, const std::string& id, const std::string& category, const std::string& group) {
    const data::Connection& saved = club.dbcon();
    if (savedRows(saved, id) != 0)
        throw data::DbError(id + " is already solved");
    club.insertSBC(id, category, group);
    if (savedRows(saved, id) != 1)
        throw data::DbError(id + " was not recorded");
}

// Takes one copy of a card away: the count goes down by one, or the row goes
// with its last copy. Anything else (no such card, a count that changed
// under us) throws.
void takeOneCopy(const data::Connection& saved, const std::string& key) {
    const auto [id, quality] = data::splitPlayerKey(key);
    const std::string i(id), q(quality);
    const std::int64_t before = copies(saved, i, q);
    if (before < 1)
        throw data::DbError("card " + key + " is no longer in the club");
    // COUNT = ? repeats the count just read, so a row whose count differs is not touched. From 3
    // the update leaves 2; from 1 the delete removes the row and copies gives 0, again before - 1.
    data::Statement s = saved.cached(before > 1 ? "UPDATE savedPlayers SET COUNT = COUNT - 1 "
                                                  "WHERE ID = ? AND CLASSID = ? AND COUNT = ?"
                                                : "DELETE FROM savedPlayers WHERE ID = ? AND CLASSID = ? AND COUNT = ?");
    s.bind(1, data::SqlValue(i)).bind(2, data::SqlValue(q)).bind(3, data::SqlValue(before));
    s.run();
    if (sqlite3_changes(saved.get()) != 1 || copies(saved, i, q) != before - 1)
        throw data::DbError("card " + key + ": one copy was not taken away");
}

SubmitResult pay(data::dbAccess& db, const data::SbcRecord& row, const std::vector<std::string>& usedKeys,
                 bool isGroup) {
    SubmitResult out;
    const std::string id = data::text(row, 0);
    const std::string category = data::text(row, 4);
    const std::string group = data::text(row, 5);
    const std::string what = std::string(isGroup ? "group " : "challenge ") + id;
    if (id.empty()) {
        out.error = "no challenge";
        return out;
    }
    // Each key costs one copy, so a key listed twice would take two copies of the same card.
    std::set<std::string> distinct(usedKeys.begin(), usedKeys.end());
    if (distinct.size() != usedKeys.size()) {
        out.error = what + ": a card is named twice";
        return out;
    }
    const std::vector<rewards::RewardItem> items = rewards::parseRewardString(data::text(row, 6));
    std::vector<std::optional<data::PlayerRecord>> cards;
    try {
        // Done before changeClub starts, so a failure here returns with nothing to undo.
        cards = rewards::rewardCards(items, db);
    } catch (const std::exception& e) {
        out.error = what + ": the reward cards cannot be read: " + e.what();
        log::error(out.error);
        return out;
    }
    // A group is recorded whatever its number; the repeatable exception applies only to
    // challenges.
    const bool recordIt = isGroup || !isRepeatableGroup(group);
    data::ClubChangeResult change = data::changeClub(db, [&](data::dbAccess& club) {
        // Recording comes first, so an id that is already solved throws before any card is taken.
        if (recordIt)
            record(club, id, category, group);
        for (const std::string& key : usedKeys)
            takeOneCopy(club.dbcon(), key);
        // The cast comes before the minus because size() is unsigned; eleven cards are logged as
        // -11.
        data::logClubChange(club.dbcon(), what, "", 0, -static_cast<std::int64_t>(usedKeys.size()));
        out.granted = rewards::grantRewardsInside(items, cards, club, isGroup ? "group reward" : "challenge reward",
                                                  what);
    });
    if (!change.ok) {
        // The lambda may have filled granted before the change failed, so it is emptied to avoid
        // reporting rewards the club did not get.
        out.granted.clear();
        out.error = what + ": nothing changed: " + change.error;
        log::warning(out.error);
        return out;
    }
    out.ok = true;
    out.recorded = recordIt;
    return out;
}

} // namespace

SubmitResult submitChallenge(data::dbAccess& db, const data::SbcRecord& selection,
                             const std::vector<std::string>& usedKeys) {
    return pay(db, selection, usedKeys, false);
}

// A group uses up no cards, so the key list is empty and only the record and the rewards change
// the club.
SubmitResult completeGroup(data::dbAccess& db, const data::SbcRecord& group) {
    return pay(db, group, {}, true);
}

} // namespace tavrin::challenges
