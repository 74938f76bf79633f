// The daily reward cycle and the rating promotion as plain rules over the
// stored days. The daily reward keeps the full date of the last reward
// ("giftDate"); clubs from before it have only the day of the year
// ("giftDay", 1 to 366, -1 for never), which is still read for them until
// their next reward stores the date. The rating and social promotions keep
// the date they were last offered the same way ("rewardPromoDate" beside
// "rewardPromoDay", "socialPromoDate" beside "socialPromoDay").
#pragma once

#include "platform/core/Clock.h"

#include <optional>

namespace tavrin::rewards {

inline constexpr int kDailyCycleLength = 7;

// A day something last happened, as stored: the full date, or for older
// clubs only the day of the year.
struct StoredDay {
    std::optional<Date> date; // set by this version on every write
    int dayOfYear = -1;       // older clubs: the only record; -1 when never

    bool never() const { return !date && dayOfYear == -1; }
    // On `today`: the same date; without a stored date, the same day of
    // the year (all an older club can tell).
    bool isOn(const Date& today) const;
};

// When the last daily reward was taken.
using LastDailyReward = StoredDay;

// Available when never taken or last taken on another date. Without a
// stored date, on another day of the year.
bool dailyRewardAvailable(const LastDailyReward& last, const Date& today);

// The cycle position for a reward taken today: the next one when the last
// was taken on the calendar's previous day and the cycle is not at its end,
// else 1. currentGiftDay is the stored position (-1 when never stored).
// Without a stored date, the previous day is the day of the year before
// today's (the last day of the previous year on 1 January, 365 or 366).
int nextDailyPosition(const LastDailyReward& last, int currentGiftDay, const Date& today);

// Whether the rating promotion panel shows today: not followed yet and last
// offered on another day. `lastOffered` is read after the first start's
// write of today, so never is never due (nor is the first start's day).
bool ratePromoDue(bool rewardPromoDone, const StoredDay& lastOffered, const Date& today);

} // namespace tavrin::rewards
