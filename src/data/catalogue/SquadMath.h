// The squad rules the catalogue must agree with: line strengths, card and
// squad chemistry, squad rating, and the challenge objectives measured on a
// squad. The content tool uses them to set opponent overall values and to
// derive challenge objectives from witness squads, and the validator uses them
// to re-check both, so they follow the game's own rules exactly.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::content {

// The fields of one card that the squad rules read.
struct SquadCard {
    std::string quality, name, position, nation, club, league;
    int rating = 0;
};

struct FormationSlot {
    double x = 0, y = 0;
    std::string position;
};

struct FormationShape {
    std::string name;
    std::array<FormationSlot, 11> slots;
    std::vector<std::pair<int, int>> links;
};

// Reads a formations row (name, eleven "x:y:POS" cells, link list). Returns
// nothing and sets `error` when a cell is malformed or a link leaves 0..10.
std::optional<FormationShape> parseFormation(const std::vector<std::string>& row, std::string& error);

// One slot per formation position; nullptr for an empty slot.
using Squad = std::array<const SquadCard*, 11>;

// -1 when either end is empty, else 0..3 by the shared club/nation/league rule.
int linkStrength(const SquadCard* a, const SquadCard* b);
// 0..3: how well a card's position fits a slot's position.
int positionFit(const std::string& cardPosition, const std::string& slotPosition);
// The squad chemistry shown on the badge: sum of the cards' chemistry, at most 100.
int squadChemistry(const FormationShape& formation, const Squad& squad);
// The squad rating: always divided by eleven, top cards weigh extra.
int squadRating(const Squad& squad);

// One objective of a challenge: the key it is shown under, its comparison
// code, the required number and, for list objectives, the target.
struct Objective {
    std::string key;
    std::string code;
    int required = 0;
    std::string target;
};

struct Preset {
    int slot = 0;
    std::string key;  // empty for a locked slot
};

struct ChallengeRules {
    std::string formation;
    std::vector<Objective> objectives;
    std::vector<Preset> presets;
};

// Reads the objective cells of an sbcinfo row. Malformed cells set `error`.
std::optional<ChallengeRules> parseChallenge(const std::vector<std::string>& row, std::string& error);

// The measured value of every objective, in objective order.
std::vector<int> measure(const ChallengeRules& challenge, const FormationShape& formation, const Squad& squad);

// "mi" at least, "ma" at most, "ex" exactly; any other code is never met.
bool objectiveMet(const std::string& code, int measured, int required);

// Upper-case copy (ASCII), as the name objective compares.
std::string upper(std::string s);

std::vector<std::string> split(const std::string& text, char sep);

} // namespace tavrin::content
