// The figures of the collection's entries, read from the databases: the
// club's cards of each entry from "saved20.db" and the catalogue's from
// "players20.db" (over the tables of every quality). Each list reads its
// club counts with one opening of "saved20.db" and its catalogue counts with
// one of "players20.db". A count that fails is logged by the data layer and
// reads as 0.
#pragma once

#include "collection/CollectionRules.h"
#include "data/Records.h"
#include "data/dbAccess.h"

#include <string>
#include <vector>

namespace tavrin::collection {

// Every quality row in order, even one whose table is empty.
std::vector<Entry> qualityEntries(data::dbAccess& db, const data::RecordList& qualities);

// The nation rows of the page at `offset` (see nationPageRows) that have
// catalogue cards, in table order.
std::vector<Entry> nationEntries(data::dbAccess& db, const data::RecordList& qualities,
                                 const data::RecordList& nations, int offset);

// The clubs of one league that have catalogue cards, in map order.
std::vector<Entry> clubEntries(data::dbAccess& db, const data::RecordList& qualities,
                               const data::RecordMap& clubs, const std::string& leagueId);

// The whole club against the whole catalogue: the figures of the start
// scene's collection ring and of the collection's summary.
Entry overallEntry(data::dbAccess& db, const data::RecordList& qualities);

} // namespace tavrin::collection
