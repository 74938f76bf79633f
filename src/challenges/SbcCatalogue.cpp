// The catalogue's counts and reward labels.
#include "challenges/SbcCatalogue.h"

#include "challenges/SbcRules.h"
#include "platform/core/Log.h"
#include "platform/text/NumberFormat.h"

namespace tavrin::challenges {

// Counts challenges per group and category and builds the texts that show those counts and an
// entry's rewards. A group's total comes from the selections that name it, and its solved number
// from looking up their ids in the saved map; a category adds up its groups. The functions keep no
// state and work only on the records and words passed in.
SolvedCount groupCount(const data::RecordList& selections, const data::RecordMap& saved, std::string_view group) {
    SolvedCount c;
    for (const data::Record& s : selections) {
        if (data::text(s, 5) != group)
            continue;
        ++c.total;
        c.solved += saved.contains(data::text(s, 0)) ? 1 : 0;
    }
    return c;
}

SolvedCount categoryCount(const data::RecordList& groups, const data::RecordList& selections,
                          const data::RecordMap& saved, std::string_view category) {
    SolvedCount c;
    for (const data::Record& g : groups) {
        if (data::text(g, 4) != category)
            continue;
        // Groups of 2/5 and 1/3 make a category of 3/8. Each matching group scans the whole
        // selection list again.
        const SolvedCount inGroup = groupCount(selections, saved, data::text(g, 0));
        c.total += inGroup.total;
        c.solved += inGroup.solved;
    }
    return c;
}

// With 3 solved of 8, the result is "3/8" and the solved word, or for an upgrade category "8" and
// the available word.
std::string countText(const SolvedCount& c, bool upgrade, const std::string& solvedWord,
                      const std::string& availableWord) {
    if (upgrade)
        return std::to_string(c.total) + " " + availableWord;
    return std::to_string(c.solved) + "/" + std::to_string(c.total) + " " + solvedWord;
}

std::string rewardLabel(std::string_view rewards, const std::string& rewardsWord,
                        const std::function<std::string(const std::string&)>& packName,
                        const std::function<std::string(const std::string&)>& playerName) {
    if (rewards.empty())
        return "";
    std::string out;
    bool first = true;
    std::size_t start = 0;
    // Items are separated by slashes, and the break after the last one ends the loop.
    while (start <= rewards.size()) {
        const std::size_t slash = rewards.find('/', start);
        const std::string_view item =
            rewards.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        out += first ? "<color=#FFDB57>" + upperAscii(rewardsWord) + "</color>: " : ", ";
        first = false;
        // Without a hash the whole item becomes the kind and the value stays empty, so no known
        // kind accepts it.
        const std::size_t hash = item.find('#');
        const std::string_view kind = item.substr(0, hash);
        const std::string value = hash == std::string_view::npos ? "" : std::string(item.substr(hash + 1));
        const std::size_t colon = value.find(':');
        auto coins = data::parseInteger(value);
        // "pa#12:2" has the value "12:2": the part before the colon goes to packName and the part
        // after it is the amount, giving "2x " and the name.
        if (kind == "pa" && colon != std::string::npos) {
            out += value.substr(colon + 1) + "x " + packName(value.substr(0, colon));
        } else if (kind == "co" && coins) {
            out += formatGrouped(*coins) + " <sprite=0>";
        } else if (kind == "pl" && colon != std::string::npos) {
            // Unlike a pack, a player is looked up by the whole value, colon included.
            out += "1x " + playerName(value);
        } else {
            log::line("Reward Format is wrong!");
        }
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return out;
}

} // namespace tavrin::challenges
