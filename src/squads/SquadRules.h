// The rules every squad screen shares, with no view in sight: the pitch read
// from a formation row, the line pass that colours each link by what its two
// cards share, how well a card's position fits its slot, a card's chemistry,
// the squad chemistry, the squad rating and the badge colours. The squad
// builder, the match set-up and the challenge screen only turn these answers
// into views, so all three agree by construction.
//
// Slots are counted from 0 to 10 here (slot i is formation column i + 1 and
// the slot view named i + 1). A pitch is eleven optional cards in slot order.
#pragma once

#include "data/PlayerRecord.h"
#include "data/Records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::squads {

inline constexpr int kSlots = 11;

// Line thickness on the builder and challenge screens, and on the match set-up.
inline constexpr float kLineThickness = 5.0f;
inline constexpr float kMatchLineThickness = 3.0f;

// ---------------------------------------------------------------- formations

struct FormationSlot {
    float x = 0; // local units of the pitch container
    float y = 0;
    std::string position; // the code the slot expects, "ST", "GK"...
};

struct FormationLink {
    int a = 0; // slot numbers 0..10
    int b = 0;
    std::string pair; // the pair text as written in the row ("3:7"); names the line view
};

struct Formation {
    std::string name;
    std::array<FormationSlot, kSlots> slots;
    std::vector<FormationLink> links;
};

// Reads a formations row (name, eleven "x:y:POS" slot texts, links "a:b/c:d").
// Fails (nullopt, with `error` naming the formation and the bad part) when the
// row has fewer than 13 fields, a slot text lacks one of its three parts, x or
// y is not a number, a link is not two numbers joined by ":" or names a slot
// outside 0..10 or links a slot to itself. An empty links text gives no links.
std::optional<Formation> parseFormation(const data::Record& row, std::string* error = nullptr);

// The formation named `name` from the map of selectAllFormations. A missing
// name or a malformed row logs "ERROR:Formation <name>: <why>" and gives
// nullopt; it never throws.
std::optional<Formation> formationNamed(const data::RecordMap& formations, const std::string& name);

// A line runs from slot a to slot b: its length is their distance and its z
// rotation atan2(yb - ya, xb - xa) in degrees, with the pivot at the middle
// of its start edge (0, 0.5) placed on slot a.
struct LineGeometry {
    float length = 0;
    float angleDegrees = 0;
};
LineGeometry lineGeometry(const FormationSlot& a, const FormationSlot& b);

// ---------------------------------------------------------------- cards

// What the rules read of a card. Build it once per placement, not per update.
struct SquadCard {
    std::string key;      // "ID:CLASSID"
    std::string name;     // a squad holds one card of a name
    std::string quality;  // the quality code ("gr", "ic"...)
    std::optional<int> rating; // absent when the rating field is empty
    bool ratingMalformed = false; // the rating field holds text that is no integer
    std::string position;
    std::string nation;
    std::string club;
    std::string league;
};

// The chemistry's view of a card: its key, quality, name, rating (read from
// the rating's text), position, nation, club and league. Absent fields read
// as empty.
SquadCard squadCard(const data::PlayerRecord& card);

// "ic" and "im" cards link on their own (rules 5 and 8 below).
bool isSpecialQuality(std::string_view quality);

// ---------------------------------------------------------------- the line pass

enum class LineColour { Red, Orange, Green };

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Green (0, 1, 0, 1), orange (1, 0.6, 0, 1), red (1, 0, 0, 1).
Rgba lineRgba(LineColour colour);

struct LineLink {
    int rule = 1;                       // the first rule that applied, 1..9
    LineColour colour = LineColour::Red;
    int strength = -1;                  // -1 with an empty end, else 0..3
    friend bool operator==(const LineLink&, const LineLink&) = default;
};

// Two texts "share" when both are non-empty and equal.
bool shares(std::string_view a, std::string_view b);

// The link rule for two filled slots (rules 2 to 9, first that applies):
// club and nation green 3; club green 2; nation and league green 2; nation
// and a special card green 2; league orange 1; nation orange 1; a special card
// orange 1; otherwise red 0.
LineLink linkRule(bool shareClub, bool shareNation, bool shareLeague, bool anySpecial);

// The line between two slots' cards; either absent is rule 1, red -1.
LineLink linkBetween(const SquadCard* a, const SquadCard* b);

// ---------------------------------------------------------------- position fit

// Groups of codes that fit each other well / partly, one comma-separated text
// each, in the order they are checked.
extern const std::array<std::string_view, 10> verySimilarPositions;
extern const std::array<std::string_view, 13> someSimilarPositions;

// 3 when the codes are equal, 2 when one very-similar group holds both, 1 when
// one some-similar group holds both, else 0. "GK" is in no group, so a keeper
// fits only a "GK" slot. Codes compare exactly (case matters, no trimming).
int positionFit(std::string_view cardPosition, std::string_view slotPosition);

// ---------------------------------------------------------------- changing the formation

// Where the cards of a pitch go when its formation changes. `cardPositions`
// holds the position code of the card in each slot of `from` ("" for an
// empty slot). First each card whose slot position `to` still has keeps it:
// the k-th slot of a position in `from` goes to the k-th slot of that
// position in `to`, in slot order. The rest, in slot order, take the free
// slot of `to` that fits the card's own position best (positionFit above
// 0), the nearest to the slot they leave on a tie. A card with no free
// fitting slot is dropped.
struct FormationMove {
    std::array<int, kSlots> to{}; // the new slot of each old slot's card; -1 empty or dropped
    std::vector<int> dropped;     // old slots whose card has no place, in slot order
};
FormationMove moveToFormation(const Formation& from, const Formation& to,
                              const std::array<std::string, kSlots>& cardPositions);

// ---------------------------------------------------------------- chemistry

// A card's chemistry 0..10 from its fit 0..3 and the strengths of its counted
// lines (lines with both ends filled): with no counted line it is the fit;
// otherwise the band of avg = sum / count picks the row:
//   avg < 0.3: 1 2 3 4 | < 1.0: 2 4 6 7 | < 1.6: 5 6 9 10 | else: 3 6 10 10.
// A fit outside 0..3 is clamped into it.
int linkChemistry(int positionFit, int linkSum, int linkCount);

// Squad chemistry is capped here (eleven cards can reach 110).
inline constexpr int kMaxChemistry = 100;

// ---------------------------------------------------------------- rating

// The squad rating from the ratings of the filled slots that have one:
// avg = sum / 11 in single precision whatever the count; extra = the sum of
// (rating - avg) over ratings strictly above avg; R1 = round(sum + extra);
// rating = round(R1 / 11); both roundings take halves to the even neighbour.
// No ratings give 0. `r1`, when given, receives R1.
int squadRating(const std::vector<int>& ratings, int* r1 = nullptr);

// ---------------------------------------------------------------- the squad update

// Eleven slots in formation order; nullptr is an empty slot. The cards belong
// to the caller and must outlive the call.
using Pitch = std::array<const SquadCard*, kSlots>;

struct SquadUpdate {
    std::vector<LineLink> lines;           // one per formation link, in link order
    std::array<int, kSlots> positionChem{}; // 0 for empty slots
    std::array<int, kSlots> linkChem{};     // 0 for empty slots
    int chemistry = 0;                      // capped at kMaxChemistry
    // Absent when a filled slot's card has a malformed rating; `ratingError`
    // then names the card. Chemistry is computed all the same.
    std::optional<int> rating;
    std::string ratingError;
    // rating + chemistry, the number saved as a squad's overall; chemistry
    // alone when the rating failed.
    int overall() const { return rating.value_or(0) + chemistry; }
};

// The line pass, the rating and the chemistry of one pitch, as every squad
// screen runs after any change of its squad.
SquadUpdate squadUpdate(const Formation& formation, const Pitch& pitch);

// ---------------------------------------------------------------- badges

// The rating and chemistry badges: "green" (#008000) from 80, "red" (#FF0000)
// below 50, "orange" (#FFA500) between; fill amount value / 100 clamped to 0..1.
struct Badge {
    int value = 0;
    std::string_view colourName;
    Rgba colour;
    float fill = 0;
};
Badge badge(int value);

// A saved squad's overall (rating + chemistry, 0..199): "green" from 175,
// "red" below 150, "orange" between; fill amount overall / 199.
inline constexpr int kMaxOverall = 199;
Badge overallBadge(int overall);

} // namespace tavrin::squads
