// The challenge catalogue's rules, with no view in sight: the solved counts
// of categories and groups, when a group is complete, and the reward label
// of an entry.
//
// Groups are sbc rows with a category (column 4), selections rows with a
// group (column 5); the savedSBC map holds both solved selections (their
// SubCategory is their group) and completed groups.
#pragma once

#include "data/Records.h"

#include <functional>
#include <string>
#include <string_view>

namespace tavrin::challenges {

// The category with this id shows how many challenges are available instead
// of how many are solved.
inline constexpr std::string_view kUpgradeCategory = "3";

struct SolvedCount {
    int solved = 0;
    int total = 0;
    // Every selection solved; a group without selections is never complete.
    bool complete() const { return total > 0 && solved == total; }
};

// Both levels count challenges, so a category and its groups agree: a
// group's challenges and how many of them are recorded; a category's
// challenges over all its groups and how many of them are recorded. A
// recorded id that is no challenge of the group (a catalogue that changed
// since) counts for nothing.
SolvedCount groupCount(const data::RecordList& selections, const data::RecordMap& saved, std::string_view group);
SolvedCount categoryCount(const data::RecordList& groups, const data::RecordList& selections,
                          const data::RecordMap& saved, std::string_view category);
std::string countText(const SolvedCount& c, bool upgrade, const std::string& solvedWord,
                      const std::string& availableWord);

// The reward label: "<color=#FFDB57>REWARDS</color>: 1x Club Pack, 7,500 <sprite=0>,
// 1x PLAYER NAME". Empty rewards give "". An item of another kind logs
// "Reward Format is wrong!" and adds nothing; the rest is still built.
// `packName(id)` and `playerName(key)` give display names.
std::string rewardLabel(std::string_view rewards, const std::string& rewardsWord,
                        const std::function<std::string(const std::string&)>& packName,
                        const std::function<std::string(const std::string&)>& playerName);

} // namespace tavrin::challenges
