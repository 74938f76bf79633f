// The collection screen's rules without any view: which nation rows a page
// of nation entries covers, which clubs a league lists, which leagues the
// league panel offers, how full an entry's bar is and how its figures read.
// playerCollectionsScript only turns these answers into views.
#pragma once

#include "data/Records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::collection {

// Nation entries come 24 to a page.
inline constexpr int kNationPage = 24;
// Cards of an entry come 12 to a page.
inline constexpr int kCardPage = 12;
// The league whose clubs are listed first.
inline constexpr const char* kFirstLeague = "13";

// One entry of a category: its id (quality code, nation id or club id), its
// display name, the club's cards of it and the catalogue's.
struct Entry {
    std::string id;
    std::string name;
    int current = 0;
    int max = 0;
};

// The fill of an entry's bar: current / max, kept within 0..1. An entry
// without catalogue cards (max 0 or less) has an empty bar, whatever the
// club holds.
float fillFraction(int current, int max);

// True when the club holds every catalogue card of the entry (and there is
// at least one). Cards the catalogue no longer lists still count.
bool complete(int current, int max);

// A count grouped by thousands ("7", "1,234"), without the two-digit form
// of coin amounts.
std::string countText(std::int64_t value);

// The figures as the screen shows them: "<b>c</b> / <b>m</b>" when complete,
// "c / <b>m</b>" otherwise; numbers grouped by thousands.
std::string progressText(int current, int max);

// The indexes of the nation rows a page starting at `offset` covers:
// offset < i <= offset + 24 (row 0, the "unassigned" nation, is never
// listed), cut at the table's end. Empty past the end or for a negative
// offset.
std::vector<std::size_t> nationPageRows(std::size_t rowCount, int offset);

// Whether any nation row lies beyond the page at `offset`.
bool moreNationRows(std::size_t rowCount, int offset);

// The ids of the clubs whose league (column 1) is `leagueId`, in map order.
std::vector<std::string> clubsOfLeague(const data::RecordMap& clubs, const std::string& leagueId);

// The league rows that have at least one club, in table order.
std::vector<data::Record> leaguesWithClubs(const data::RecordMap& leagues,
                                           const data::RecordMap& clubs);

} // namespace tavrin::collection
