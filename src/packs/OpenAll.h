// Opening many owned packs in one go. Each pack is drawn as the pack opening
// screen draws it and then goes through the same club write as a single
// opening (PackConsume.h): its own transaction of "saved20.db" with its
// clubLog and packHistory rows, so a kill between two packs leaves whole
// packs opened or unopened, and the club after an open-all is the club after
// opening the same packs one by one with the same random numbers.
//
// What the player sees afterwards is worked out here too: the one card the
// reveal shows (the best of the lot, with a walkout when it deserves one)
// and the summary (every card best first with its "new" mark, counts per
// quality, what the whole lot would fetch in quick sales).
#pragma once

#include "data/PreferenceKeys.h"
#include "data/Records.h"
#include "data/dbAccess.h"
#include "packs/PackConsume.h"
#include "packs/PackDraw.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::packs {

// The hand-over from the store's open-all panel to the open-all screen: the
// ticked pack ids joined by ",", empty for every owned pack.
inline constexpr data::prefs::TextKey openAllPacks{"openAllPacks", ""};
// The scene that opens them.
inline constexpr const char* kOpenAllScene = "PackOpenAll";

// What the history keeps of an opening of `pack` (its odds, the slot the
// guarantee filled and the draw group of every quality), with `source` one
// of data::kPackFree, kPackOwned or kPackAdvert. The single opening and
// open-all write the same note.
OpeningNote openingNoteFor(const PackRecord& pack, std::string_view source, const RecordList& qualities,
                           int guaranteedSlot);

// The packs an open-all opens, one id per pack, in the order of the owned
// list: every copy of every owned pack, or only those of the ticked ids when
// `ticked` is not empty. Rows without a whole positive count open nothing.
std::vector<std::string> packsToOpen(const data::RecordMap& owned, const std::set<std::string>& ticked = {});

struct OpenedOne {
    std::string packId;
    std::vector<PlayerRecord> cards; // draw order
    std::vector<bool> isNew;         // per card, as the consume answered
};

struct OpenAllResult {
    std::vector<OpenedOne> opened; // in the order they were opened
    // Packs left unopened, one line each ("pack 12: ..."): not in the
    // catalogue, not drawable, or the club write failed (nothing of that
    // pack changed).
    std::vector<std::string> notOpened;
};

// Opens the packs of `packIds` in order, each as one owned pack: drawn on
// `players` (a dbAccess open on "players20.db") with `random`, then
// consumed with consumePackAndAddCards on `club` (closed; each pack opens and
// closes "saved20.db"). `catalogue` holds the pack rows by id (info20.db's
// selectAllPacks) and `qualities` the quality rows. A pack that fails is
// named in notOpened and the rest still open; the draw of a failed pack has
// used its random numbers all the same.
OpenAllResult openAll(data::dbAccess& club, data::dbAccess& players, const data::PackMap& catalogue,
                      const RecordList& qualities, const std::vector<std::string>& packIds,
                      const RandomSource& random);

struct SummaryCard {
    PlayerRecord card;
    bool isNew = false;
    std::size_t pack = 0; // index into OpenAllResult::opened
};

struct QualityCount {
    std::string quality; // code
    int cards = 0;
    int newCards = 0;
};

struct OpenAllSummary {
    std::vector<SummaryCard> cards;     // best first (bestCardIndex's order), ties in draw order
    std::vector<QualityCount> counts;   // one per quality drawn, in the order of the best first list
    std::int64_t quickSaleValue = 0;    // the sum of one quick sale of every card drawn
    int newCards = 0;
    bool walkout = false;               // the best card's reveal (false without cards)
};

// The summary of an open-all; `salePrice` maps a card's VALUE to what one
// copy fetches (the market's sale price).
OpenAllSummary summarize(const OpenAllResult& result, std::int64_t (*salePrice)(std::int64_t));

} // namespace tavrin::packs
