// The simulated match without any view. The whole result is decided before
// kick-off from the difference of the two squads' overall values (rating plus
// chemistry); every goal and missed chance then gets a minute of its own, and
// each event is told as a few commentary lines naming a random attacker of the
// side. playMatchScript only runs the clock and turns these answers into
// views, so the same seed always gives the same match, watched or skipped.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::matches {

// A uniform integer in [minInclusive, maxExclusive).
using Roll = std::function<int(int minInclusive, int maxExclusive)>;

enum class EventKind { KickOff, HalfTime, FullTime, Goal, Chance };
// 1 is the player's side, 2 the opponent's, 0 neither.
enum class Side { None = 0, You = 1, Opponent = 2 };

struct MatchEvent {
    EventKind kind = EventKind::KickOff;
    Side side = Side::None;
    // "s:0", "h:0", "e:0", "g:1", "g:2", "o:1", "o:2".
    std::string code() const;
    bool operator==(const MatchEvent&) const = default;
};

struct MatchPlan {
    int yourGoals = 0;
    int opponentGoals = 0;
    // Missed chances, 1 to 4 each.
    int yourChances = 0;
    int opponentChances = 0;
    // Goals and chances by minute; every minute is between 2 and 89, never 45.
    std::map<int, MatchEvent> events;
};

enum class Outcome { Win, Draw, Loss };

// Decides the score, the chances and their minutes. The draws happen in a
// fixed order (score, chances, then one minute per event: the player's goals,
// the opponent's goals, the player's chances, the opponent's chances), so a
// seed replays a match. A player at least level on overall never loses; three
// or more ahead always wins (by at most 4); three or more behind never wins.
MatchPlan planMatch(int yourOverall, int opponentOverall, const Roll& roll);

Outcome outcomeOf(const MatchPlan& plan);

// Minutes of the clock that stop it for a pause.
inline constexpr int kHalfTimeMinute = 45;
inline constexpr int kFullTimeMinute = 90;

// Whether a formation slot's position code (third part of the slot) is one
// whose player may get chances and score.
bool isAttackingPosition(std::string_view positionCode);

struct Attacker {
    std::string name;
    std::string face; // the card's FACE, for the scorer's picture
};

struct CommentaryLine {
    std::string text;
    // The goal line: shown with "!!!" and the scorer's face (empty face when
    // the side has no named attacker: the default face is shown).
    bool goal = false;
    std::string face;
};

// Text by localisation key.
using TextLookup = std::function<std::string(const std::string& key)>;

// The lines of one event. A chance and a goal pick a uniform attacker of the
// side and a fresh 1..4 for each numbered text; a side without an attacking
// card still plays: its chances are told of the squad (`sideName`, key
// "matchteamchance") and its goals show the default face.
std::vector<CommentaryLine> commentaryFor(const MatchEvent& event, const std::vector<Attacker>& attackers,
                                          std::string_view sideName, const Roll& roll, const TextLookup& text);

// "{0}" in `pattern` replaced by `value` (every occurrence).
std::string putName(std::string pattern, std::string_view value);

} // namespace tavrin::matches
