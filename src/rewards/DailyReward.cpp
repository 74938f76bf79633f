// Daily reward and promotion rules; see DailyReward.h.
#include "rewards/DailyReward.h"

namespace tavrin::rewards {

bool dailyRewardAvailable(const LastDailyReward& last, const Date& today) {
    if (last.date)
        return *last.date != today;
    return last.dayOfYear == -1 || last.dayOfYear != today.dayOfYear();
}

int nextDailyPosition(const LastDailyReward& last, int currentGiftDay, const Date& today) {
    const Date yesterday = today.plusDays(-1);
    bool nextDay = last.date ? *last.date == yesterday
                             : last.dayOfYear != -1 && last.dayOfYear == yesterday.dayOfYear();
    if (nextDay && currentGiftDay >= 1 && currentGiftDay < kDailyCycleLength)
        return currentGiftDay + 1;
    return 1;
}

bool ratePromoDue(bool rewardPromoDone, int rewardPromoDay, int today) {
    return !rewardPromoDone && rewardPromoDay != -1 && rewardPromoDay != today;
}

} // namespace tavrin::rewards
