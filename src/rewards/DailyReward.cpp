// Daily reward and promotion rules; see DailyReward.h.
#include "rewards/DailyReward.h"

namespace tavrin::rewards {

// Compares stored days with the day the caller passes in; a full date, when stored, decides alone,
// and the day of the year counts only without one.
bool StoredDay::isOn(const Date& today) const {
    if (date)
        return *date == today;
    return dayOfYear != -1 && dayOfYear == today.dayOfYear();
}

bool dailyRewardAvailable(const LastDailyReward& last, const Date& today) {
    return !last.isOn(today);
}

int nextDailyPosition(const LastDailyReward& last, int currentGiftDay, const Date& today) {
    const Date yesterday = today.plusDays(-1);
    bool nextDay = last.date ? *last.date == yesterday
                             : last.dayOfYear != -1 && last.dayOfYear == yesterday.dayOfYear();
    // With the last reward taken yesterday, position 6 moves to 7, while 7 fails the upper bound
    // and a stored -1 the lower, so both give 1.
    if (nextDay && currentGiftDay >= 1 && currentGiftDay < kDailyCycleLength)
        return currentGiftDay + 1;
    return 1;
}

bool ratePromoDue(bool rewardPromoDone, const StoredDay& lastOffered, const Date& today) {
    return !rewardPromoDone && !lastOffered.never() && !lastOffered.isOn(today);
}

} // namespace tavrin::rewards
