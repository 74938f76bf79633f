// The daily reward cycle and the rating promotion as plain rules over the
// stored days. The daily reward keeps the full date of the last reward
// ("giftDate"); clubs from before it have only the day of the year
// ("giftDay", 1 to 366, -1 for never), which is still read for them until
// their next reward stores the date.
#pragma once

#include "platform/core/Clock.h"

#include <optional>

namespace tavrin::rewards {

inline constexpr int kDailyCycleLength = 7;

// When the last daily reward was taken, as stored.
struct LastDailyReward {
    std::optional<Date> date; // set by this version on every reward
    int dayOfYear = -1;       // older clubs: the only record; -1 when never
};

// Available when never taken or last taken on another date. Without a
// stored date, on another day of the year.
bool dailyRewardAvailable(const LastDailyReward& last, const Date& today);

// The cycle position for a reward taken today: the next one when the last
// was taken on the calendar's previous day and the cycle is not at its end,
// else 1. currentGiftDay is the stored position (-1 when never stored).
// Without a stored date, the previous day is the day of the year before
// today's (the last day of the previous year on 1 January, 365 or 366).
int nextDailyPosition(const LastDailyReward& last, int currentGiftDay, const Date& today);

// Whether the rating promotion panel shows today. rewardPromoDay is the
// stored day after the first-day write (so never on the first start's day).
bool ratePromoDue(bool rewardPromoDone, int rewardPromoDay, int today);

} // namespace tavrin::rewards
