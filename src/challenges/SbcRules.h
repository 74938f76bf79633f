// The rules of a squad building challenge, with no view in sight: reading a
// challenge's sbcinfo row into its objectives (in the order the screen lists
// them) and its preset and locked slots, measuring every objective on a
// pitch, and judging each one by its comparison code. The challenge screen,
// the solution finder and the tests all go through these functions, so what
// the screen shows as met is what the finder aims for.
//
// An objective is written "CODE:VALUE": CODE is "mi" (at least), "ma" (at
// most) or "ex" (exactly); VALUE is the required count N, optionally followed
// by a dot and a target ("3.13": three players of league 13). The target is
// everything after the first dot, so a player name with dots in it
// ("ex:1.J. Smith") is compared whole.
#pragma once

#include "data/PlayerRecord.h"
#include "data/Records.h"
#include "squads/SquadRules.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::challenges {

using squads::kSlots;

enum class Comparison { Min, Max, Exactly, Unknown };

// "mi", "ma", "ex"; anything else (case matters) is Unknown.
Comparison comparisonOf(std::string_view code);

// Met or not. Unknown is never met.
bool compare(Comparison c, int measured, int required);

// The texts key of a comparison's label ("min", "max", "exactly"). Unknown
// logs "WRONG objective targer" and gives an empty text.
std::string comparisonLabelKey(Comparison c);

enum class ObjectiveKind {
    PlayerNum,       // filled slots
    Quality,         // cards of a quality code
    Rating,          // the squad rating
    Chemistry,       // the squad chemistry
    DifferentLeague, // distinct leagues
    SameLeague,      // the largest group of one league
    League,          // cards of a league id
    DifferentNation,
    SameNation,
    Nation,
    DifferentClub,
    SameClub,
    Club,
    PlayerName, // cards whose name equals the target, ignoring ASCII case
};

// True for the kinds whose cell is a "/" list with a target per item.
bool isListKind(ObjectiveKind kind);

struct Objective {
    std::string key;  // "ratingObjective", "leagueObjective0"...
    ObjectiveKind kind = ObjectiveKind::PlayerNum;
    std::string code; // as written
    Comparison comparison = Comparison::Unknown;
    int required = 0;
    std::string target; // league, nation or club id, quality code or name
    // False when the count does not read as a whole number: never met.
    bool valid = true;
};

// A preset slot holds `playerKey` ("ID:CLASSID"); an empty key locks the slot.
struct Preset {
    int slot = 0; // 0..10
    std::string playerKey;
    bool locked() const { return playerKey.empty(); }
};

struct Challenge {
    std::string id;
    std::string formation;
    std::vector<Objective> objectives; // cells 2..15 in order, list items in cell order
    std::vector<Preset> presets;       // cell 16 in order, bad items left out
};

// Reads an sbcinfo row. Empty or missing cells give no objective. An item
// with an unknown code is kept (never met) and logged with "WRONG objective
// targer"; an item whose count does not read is kept invalid (never met) and
// logged; a list or name item without a target is kept invalid too. Preset
// items naming a slot outside 0..10, or a slot named twice, are logged and
// left out.
Challenge parseChallenge(const data::SbcInfoRecord& row);

// What the rules read of one card on a challenge pitch.
struct SbcCard {
    squads::SquadCard squad;
    std::string name;       // as stored
    std::string upperName;  // ASCII upper case, for the name objective
};
SbcCard sbcCard(const data::PlayerRecord& card);

// Eleven slots in formation order; nullptr is an empty slot.
using SbcPitch = std::array<const SbcCard*, kSlots>;

struct Evaluation {
    std::vector<int> measured; // per objective, in objective order
    std::vector<bool> done;
    int solved = 0;
    int rating = 0;    // 0 when a card's rating is malformed
    int chemistry = 0;
    squads::SquadUpdate update; // lines and per-slot chemistry for the pitch views
    bool submittable() const { return solved == static_cast<int>(done.size()); }
};

// Measures and judges every objective on the pitch. Empty slots count for
// nothing; the rating still divides by eleven. "same..." objectives measure
// 0 on an empty pitch.
Evaluation evaluate(const Challenge& challenge, const squads::Formation& formation, const SbcPitch& pitch);

// ASCII upper case.
std::string upperAscii(std::string_view s);

} // namespace tavrin::challenges
