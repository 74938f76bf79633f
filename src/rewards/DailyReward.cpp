// Daily reward and promotion rules; see DailyReward.h.
#include "rewards/DailyReward.h"

namespace tavrin::rewards {

bool dailyRewardAvailable(int giftDay, int today) {
    return giftDay == -1 || giftDay != today;
}

int nextDailyPosition(int giftDay, int currentGiftDay, int today) {
    // Only a reward taken on the following day continues the cycle; the turn
    // of the year (day 365 or 366, then day 1) counts as the following day,
    // while any longer gap across it restarts.
    bool nextDay = today - giftDay == 1 || (today == 1 && giftDay >= 365);
    if (giftDay != -1 && currentGiftDay >= 1 && currentGiftDay < kDailyCycleLength && nextDay)
        return currentGiftDay + 1;
    return 1;
}

bool ratePromoDue(bool rewardPromoDone, int rewardPromoDay, int today) {
    return !rewardPromoDone && rewardPromoDay != -1 && rewardPromoDay != today;
}

} // namespace tavrin::rewards
