// The pack draw as plain functions: which quality a slot gets from a pack's
// odds, the same-name rule, the rating guarantee, the best card, the reveal
// kind and the grid for a pack size. Cards come from a CardSource (the
// players database in the game, a table in tests) and every random number
// from an injected source, so a draw can be replayed from a seed and checked
// against its stated odds.
//
// A pack that cannot be filled (an empty draw group, no matching card, too
// few distinct names for the same-name redraw, an empty guarantee band, a
// malformed pack row) gives a PackDraw with an error naming the pack and the
// slot and no cards; nothing is ever half drawn.
#pragma once

#include "data/Records.h"
#include "data/dbAccess.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::packs {

using data::PackRecord;
using data::PlayerRecord;
using data::Record;
using data::RecordList;
// A uniform integer in [minInclusive, maxExclusive).
using RandomSource = data::RandomSource;

// The odds text "p0:p1:p2": cumulative bounds out of 400 for draw groups 0,
// 3 and 2; the rest of the 400 is group 1.
struct Odds {
    int p0 = 0;
    int p1 = 0;
    int p2 = 0;
};
inline constexpr int kOddsRollMax = 400;

// Three integers joined by ":" (spaces around each allowed); nullopt for
// anything else.
std::optional<Odds> parseOdds(std::string_view text);
// The group a roll of 1..400 falls in.
int groupOfRoll(int roll, const Odds& odds);
// Probability of groups 0..3 as the draw applies the bounds (a bound past
// 400 or below the previous one simply leaves the later groups nothing).
std::array<double, 4> groupChances(const Odds& odds);

// The draw group of a playerquality row by its sortQuality (column 2): -1
// for "-1" (never drawn), 1..3 for "1".."3", 0 for any other value.
int drawGroupOf(const Record& quality);

// The quality rows sorted into groups 0..3 in table order. The rows are
// pointed to, so the list must outlive the groups.
struct QualityGroups {
    std::array<std::vector<const Record*>, 4> members;
};
QualityGroups groupQualities(const RecordList& qualities);

// Rolls 1..400 for the group, then a member of it uniformly. nullptr when
// the rolled group holds no quality; `group` (optional) receives the group.
const Record* qualitySelect(const QualityGroups& groups, const Odds& odds, const RandomSource& random,
                            int* group = nullptr);

// True when a card of `cards` has exactly this NAME.
bool sameNamePlayer(const std::vector<PlayerRecord>& cards, std::string_view playerName);

// The best card: highest CLASSWORTH, then highest RATING; the earlier card
// wins a full tie. The walk starts from worth 0 and rating 0, so when no
// card beats those the first card stands (0 for an empty list too).
std::size_t bestCardIndex(const std::vector<PlayerRecord>& cards);

enum class RevealKind { Plain, Walkout };
// Plain for "gc" at any rating and "gr" rated 86 or less; a walkout for
// everything else.
RevealKind revealKindOf(const PlayerRecord& card);

// Small-card scale and flow spacing of the grid by pack size: 3 cards a row
// for 6 and 9 cards, 4 for 12, with a gap between neighbours.
struct CardGrid {
    float scale = 0.8f;
    float spacingX = -47.f;
    float spacingY = -70.f;
};
CardGrid gridFor(int cardCount);

// Where the draw takes its cards from.
class CardSource {
public:
    virtual ~CardSource() = default;
    // One random drawable card of the quality matching every non-empty
    // filter; nullopt when none does.
    virtual std::optional<PlayerRecord> randomCard(std::string_view quality, std::string_view nation,
                                                   std::string_view league, std::string_view positions) = 0;
    // One random drawable card of the quality in the guarantee band that
    // starts at `rating`; nullopt when the band is empty.
    virtual std::optional<PlayerRecord> guaranteedCard(std::string_view quality, int rating) = 0;
};

struct DrawLimits {
    // Draws one slot may take before the pack is given up: the first draw
    // and its same-name redraws. Large enough that a sound pack (a dozen
    // names out of hundreds) never comes near it, small enough that a pool
    // with fewer names than slots fails at once.
    int drawsPerSlot = 200;
};

struct PackDraw {
    std::vector<PlayerRecord> cards; // draw order, which is display order
    // Quality codes of every slot roll, redraws included, in order.
    std::vector<std::string> rolled;
    bool guaranteeMet = false; // by a drawn card
    int replacedSlot = -1;     // the slot the guarantee replaced, or -1
    int redraws = 0;           // same-name redraws over the whole pack
    // Empty when the pack was filled; otherwise "pack <id> slot <n>: ..."
    // (or "pack <id>: ..." for a fault of the pack row), and no cards.
    std::string error;
    int failedSlot = -1; // 1-based slot of the error, -1 for the pack row

    bool ok() const { return error.empty(); }
};

// The draw of one pack row over the qualities. Card faults of the source
// (exceptions) end the draw with their message as the error.
PackDraw drawPack(const PackRecord& pack, const QualityGroups& groups, CardSource& source,
                  const RandomSource& random, DrawLimits limits = {});
// The same for a pack looked up by id: no row is an error of the pack row.
PackDraw drawPack(const std::optional<PackRecord>& pack, const QualityGroups& groups, CardSource& source,
                  const RandomSource& random, DrawLimits limits = {});

// The draw of the game on a dbAccess open on "players20.db": every query of
// the pack inside one read transaction, so the file is locked and checked
// for changes once rather than once a slot.
PackDraw drawFromOpenCatalogue(data::dbAccess& players, const PackRecord& pack, const QualityGroups& groups,
                               const RandomSource& random, DrawLimits limits = {});

// The card source of the game: the players database open on `players`
// (players20.db), queried with the same random source as the draw.
class CatalogueCardSource : public CardSource {
public:
    explicit CatalogueCardSource(data::dbAccess& players) : db_(players) {}
    std::optional<PlayerRecord> randomCard(std::string_view quality, std::string_view nation,
                                           std::string_view league, std::string_view positions) override;
    std::optional<PlayerRecord> guaranteedCard(std::string_view quality, int rating) override;

private:
    data::dbAccess& db_;
};

} // namespace tavrin::packs
