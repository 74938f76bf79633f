// The daily reward cycle and the rating promotion as plain rules over the
// stored days (days of the year, 1 to 366; -1 for never).
#pragma once

namespace tavrin::rewards {

inline constexpr int kDailyCycleLength = 7;

// Available when never taken or last taken on another day of the year.
bool dailyRewardAvailable(int giftDay, int today);

// The cycle position for a reward taken today: the next one when the last
// was taken on the previous day of the year and the cycle is not at its
// end, else 1. currentGiftDay is the stored position (-1 when never stored).
int nextDailyPosition(int giftDay, int currentGiftDay, int today);

// Whether the rating promotion panel shows today. rewardPromoDay is the
// stored day after the first-day write (so never on the first start's day).
bool ratePromoDue(bool rewardPromoDone, int rewardPromoDay, int today);

} // namespace tavrin::rewards
