// The match result, its minutes and its commentary; see MatchRules.h.
#include "matches/MatchRules.h"

#include <array>
#include <utility>

namespace tavrin::matches {

// Works out a match as plain data and puts its events into words. planMatch draws the score, then
// the chances, then a minute for each of them, and commentaryFor later turns one event into lines.
// Randomness comes in through the roll argument and texts through a lookup, so no function here
// keeps state between calls. Because the callers' rolls form one sequence, changing the number or
// order of draws changes everything drawn after them.
std::string MatchEvent::code() const {
    char kindChar = 's';
    switch (kind) {
    case EventKind::KickOff: kindChar = 's'; break;
    case EventKind::HalfTime: kindChar = 'h'; break;
    case EventKind::FullTime: kindChar = 'e'; break;
    case EventKind::Goal: kindChar = 'g'; break;
    case EventKind::Chance: kindChar = 'o'; break;
    }
    return std::string{kindChar, ':', static_cast<char>('0' + static_cast<int>(side))};
}

namespace {

// One event on a free minute: 1 to 89 drawn until it is neither taken, 1 nor
// 45. A match holds at most 15 events, so a free minute is always found.
void place(MatchPlan& plan, MatchEvent event, const Roll& roll) {
    // A rejected minute costs another roll, so the number of draws depends on collisions. Of the
    // minutes 1 to 89, 87 can be used.
    for (;;) {
        const int minute = roll(1, kFullTimeMinute);
        if (minute == 1 || minute == kHalfTimeMinute || plan.events.count(minute)) continue;
        plan.events.emplace(minute, event);
        return;
    }
}

CommentaryLine plain(std::string text) {
    return CommentaryLine{std::move(text), false, {}};
}

} // namespace

MatchPlan planMatch(int yourOverall, int opponentOverall, const Roll& roll) {
    MatchPlan plan;
    // Positive when the opponent is stronger: 80 against 84 gives 4, which takes the second
    // branch, while a level match gives 0 and falls to the last one.
    const int behind = opponentOverall - yourOverall;
    if (behind >= 1 && behind <= 2) {
        // The upper bound of a roll is exclusive, so each side gets 0 to 2 goals and any outcome
        // is possible.
        plan.opponentGoals = roll(0, 3);
        plan.yourGoals = roll(0, 3);
    } else if (behind >= 3 && behind <= 4) {
        plan.yourGoals = roll(0, 2);
        // The player's goals are the lower bound, so the opponent gets at least as many: with 1
        // for the player the roll is 1 or 2, a draw or a loss.
        plan.opponentGoals = roll(plan.yourGoals, 3);
    } else if (behind >= 5) {
        plan.yourGoals = roll(0, 2);
        // Starting one above the player's goals makes a loss certain. The player has at most 1, so
        // the range 2 to 3 is still not empty.
        plan.opponentGoals = roll(plan.yourGoals + 1, 4);
    } else {
        const int ahead = -behind;
        // The weaker side is drawn first here as well, since its goals are the floor for the
        // player's. Up to 2 ahead may draw, from 3 ahead the floor is one higher and the player
        // wins.
        plan.opponentGoals = roll(0, 2);
        if (ahead <= 2)
            plan.yourGoals = roll(plan.opponentGoals, 4);
        else if (ahead <= 4)
            plan.yourGoals = roll(plan.opponentGoals + 1, 4);
        else
            plan.yourGoals = roll(plan.opponentGoals + 1, 5);
    }
    plan.yourChances = roll(1, 5);
    plan.opponentChances = roll(1, 5);
    // The placing order is part of the result: events placed earlier take their minutes first, and
    // later ones roll around them.
    for (int i = 0; i < plan.yourGoals; ++i) place(plan, {EventKind::Goal, Side::You}, roll);
    for (int i = 0; i < plan.opponentGoals; ++i) place(plan, {EventKind::Goal, Side::Opponent}, roll);
    for (int i = 0; i < plan.yourChances; ++i) place(plan, {EventKind::Chance, Side::You}, roll);
    for (int i = 0; i < plan.opponentChances; ++i) place(plan, {EventKind::Chance, Side::Opponent}, roll);
    return plan;
}

Outcome outcomeOf(const MatchPlan& plan) {
    if (plan.yourGoals > plan.opponentGoals) return Outcome::Win;
    if (plan.yourGoals < plan.opponentGoals) return Outcome::Loss;
    return Outcome::Draw;
}

bool isAttackingPosition(std::string_view positionCode) {
    // Codes are compared exactly, case included; one that is not listed, such as CM or CB, does
    // not attack.
    static constexpr std::array<std::string_view, 11> attacking{"CF", "ST",  "RW", "LW",  "RF", "LF",
                                                                "CAM", "RM", "LM", "RWB", "LWB"};
    for (auto code : attacking)
        if (code == positionCode) return true;
    return false;
}

std::string putName(std::string pattern, std::string_view value) {
    static constexpr std::string_view placeholder = "{0}";
    // The search goes on behind the inserted value, so a name that itself contains "{0}" is not
    // expanded again and the loop ends.
    for (std::size_t at = pattern.find(placeholder); at != std::string::npos;
         at = pattern.find(placeholder, at + value.size()))
        pattern.replace(at, placeholder.size(), value);
    return pattern;
}

std::vector<CommentaryLine> commentaryFor(const MatchEvent& event, const std::vector<Attacker>& attackers,
                                          std::string_view sideName, const Roll& roll, const TextLookup& text) {
    // The three clock events return one fixed line without a roll, so they do not shift the random
    // sequence.
    switch (event.kind) {
    case EventKind::KickOff: return {plain(text("startmatch1"))};
    case EventKind::HalfTime: return {plain(text("matchhalf"))};
    case EventKind::FullTime: return {plain(text("matchover"))};
    case EventKind::Goal:
    case EventKind::Chance: break;
    }
    const Attacker* attacker = nullptr;
    // The size is the exclusive upper bound, so with 3 attackers the index is 0, 1 or 2.
    if (!attackers.empty()) attacker = &attackers[static_cast<std::size_t>(roll(0, static_cast<int>(attackers.size())))];
    std::vector<CommentaryLine> lines;
    if (attacker)
        lines.push_back(plain(putName(text("matchchance" + std::to_string(roll(1, 5))), attacker->name)));
    else
        lines.push_back(plain(putName(text("matchteamchance"), sideName)));
    lines.push_back(plain(text("matchshoot")));
    // With an attacker, a goal uses two rolls and a miss three, the last for its closing text. A
    // goal without one carries an empty face.
    if (event.kind == EventKind::Goal)
        lines.push_back(CommentaryLine{text("matchgoal"), true, attacker ? attacker->face : std::string()});
    else
        lines.push_back(plain(text("matchmiss" + std::to_string(roll(1, 5)))));
    return lines;
}

} // namespace tavrin::matches
