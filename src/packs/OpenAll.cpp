// Opening many owned packs in one go; see OpenAll.h.
#include "packs/OpenAll.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <exception>
#include <numeric>

namespace tavrin::packs {

// Expands owned counts into a flat list of pack ids, draws and consumes those packs one at a time,
// and condenses the outcome into a sorted summary. packsToOpen supplies the ids for openAll, whose
// result goes to summarize; they share no state beyond their arguments. A note can be built only
// after its pack is drawn, since it records the slot the guarantee replaced, and it must exist
// before the club write that stores it.
OpeningNote openingNoteFor(const PackRecord& pack, std::string_view source, const RecordList& qualities,
                           int guaranteedSlot) {
    OpeningNote note;
    note.source = std::string(source);
    note.odds = pack.odds;
    note.guaranteedSlot = guaranteedSlot;
    for (const auto& q : qualities) note.drawGroups[data::text(q, 0)] = drawGroupOf(q);
    return note;
}

// The loop runs over the owned rows, so a ticked id that is not owned adds nothing. A count of 3
// adds the id three times; a missing, zero or negative count adds none.
std::vector<std::string> packsToOpen(const data::RecordMap& owned, const std::set<std::string>& ticked) {
    std::vector<std::string> out;
    for (const auto& [id, row] : owned) {
        if (!ticked.empty() && !ticked.count(id)) continue;
        const std::int64_t count = data::integerOr(row, 1, 0);
        for (std::int64_t i = 0; i < count; ++i) out.push_back(id);
    }
    return out;
}

OpenAllResult openAll(data::dbAccess& club, data::dbAccess& players, const data::PackMap& catalogue,
                      const RecordList& qualities, const std::vector<std::string>& packIds,
                      const RandomSource& random) {
    OpenAllResult out;
    out.opened.reserve(packIds.size());
    // Grouped once and reused, since the quality rows do not change between packs.
    const QualityGroups groups = groupQualities(qualities);
    for (const std::string& id : packIds) {
        const data::PackRecord* pack = catalogue.find(id);
        if (!pack) {
            out.notOpened.push_back("pack " + id + ": not in the catalogue");
            continue;
        }
        // Declared outside the try so that an exception ends up in draw.error and is reported by
        // the same check as a draw that failed by itself.
        PackDraw draw;
        try {
            draw = drawFromOpenCatalogue(players, *pack, groups, random);
        } catch (const std::exception& e) {
            draw.error = "pack " + id + ": " + e.what();
        }
        if (!draw.ok()) {
            out.notOpened.push_back(draw.error);
            continue;
        }
        const OpeningNote note = openingNoteFor(*pack, data::kPackOwned, qualities, draw.replacedSlot);
        // No coins are paid for an owned pack, hence the 0. The cards are moved into the result
        // only after this call has succeeded, because the write still reads them.
        ConsumeResult paid = consumePackAndAddCards(club, id, true, draw.cards, 0, note);
        if (!paid.ok) {
            out.notOpened.push_back("pack " + id + ": " + paid.error);
            continue;
        }
        out.opened.push_back({id, std::move(draw.cards), std::move(paid.isNew)});
    }
    return out;
}

OpenAllSummary summarize(const OpenAllResult& result, std::int64_t (*salePrice)(std::int64_t)) {
    OpenAllSummary out;
    for (std::size_t p = 0; p < result.opened.size(); ++p) {
        const OpenedOne& one = result.opened[p];
        for (std::size_t i = 0; i < one.cards.size(); ++i) {
            // A flag list shorter than the card list counts the remaining cards as not new instead
            // of reading past its end.
            const bool isNew = i < one.isNew.size() && one.isNew[i];
            out.cards.push_back({one.cards[i], isNew, p});
            if (isNew) ++out.newCards;
            // Without a price function the total stays 0; a card without a value is priced as 0.
            if (salePrice) out.quickSaleValue += salePrice(one.cards[i].value.valueOr(0));
        }
    }
    // The order bestCardIndex picks by: worth, then rating; a stable sort
    // keeps full ties in draw order, so the first card is the one it picks.
    auto worth = [](const SummaryCard& c) { return c.card.classWorth.valueOr(0.0); };
    auto rating = [](const SummaryCard& c) { return c.card.rating.valueOr(0); };
    // Worth decides first, so worth 5 with rating 80 comes before worth 3 with rating 90. Full
    // ties must return false, as the sort needs a strict ordering.
    std::stable_sort(out.cards.begin(), out.cards.end(), [&](const SummaryCard& a, const SummaryCard& b) {
        const double wa = worth(a), wb = worth(b);
        if (wa != wb) return wa > wb;
        return rating(a) > rating(b);
    });
    // Has to run after the sort, because a quality gets its entry when its first card turns up and
    // the counts thus follow the best-first order.
    for (const SummaryCard& c : out.cards) {
        const std::string& q = c.card.quality;
        auto it = std::find_if(out.counts.begin(), out.counts.end(), [&](const QualityCount& k) { return k.quality == q; });
        // insert may reallocate the vector, so the iterator it returns replaces the old one before
        // the counters are raised.
        if (it == out.counts.end()) it = out.counts.insert(out.counts.end(), QualityCount{q, 0, 0});
        ++it->cards;
        if (c.isNew) ++it->newCards;
    }
    if (!out.cards.empty()) out.walkout = revealKindOf(out.cards.front().card) == RevealKind::Walkout;
    return out;
}

} // namespace tavrin::packs
