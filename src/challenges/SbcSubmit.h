// Paying a solved challenge, and a completed group, each as one change of the
// club (one transaction of saved20.db): the challenge is recorded, its reward
// granted and the cards used on the pitch taken away one copy each, or none
// of it happens. A kill at any moment, a locked file or a card that is no
// longer in the club leaves the club as it was.
//
// The club log names what happened: "challenge ID" with the cards given in
// (negative), "group ID" for a completed group, and the rewards under
// "challenge reward" / "group reward" (coins in the ledger paid for by
// "challenge ID: co#N"), so the after-kill check can pair every record with
// its reward and its cards.
#pragma once

#include "data/dbAccess.h"
#include "rewards/RewardString.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::challenges {

// Challenges of these groups are never recorded: they can be solved again.
bool isRepeatableGroup(std::string_view group);

struct SubmitResult {
    bool ok = false;
    std::string error;                       // why nothing changed
    std::vector<rewards::RewardItem> granted; // in reward order
    bool recorded = false;                   // a savedSBC row was written
};

// Records the selection (SbcRecord: id column 0, category 4, group 5, reward
// 6) unless its group is repeatable, grants its reward and removes one copy
// of each card in `usedKeys` ("ID:CLASSID", the non-preset cards on the
// pitch). Refused, changing nothing, when the selection is already recorded,
// a key is named twice, or a card is not in the club; every removal is
// checked to have taken exactly one copy.
SubmitResult submitChallenge(data::dbAccess& db, const data::SbcRecord& selection,
                             const std::vector<std::string>& usedKeys);

// Records a group whose selections are all solved and grants its reward,
// together. Refused, changing nothing, when the group is already recorded
// (so its reward is paid once).
SubmitResult completeGroup(data::dbAccess& db, const data::SbcRecord& group);

} // namespace tavrin::challenges
