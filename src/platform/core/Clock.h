// Time as the game sees it. Frame time comes from a clock that the frame loop
// samples once per frame (real time on the desktop, a manual clock headless);
// the calendar gives the local date, which tests and the scenario runner can
// pin with an override (--today, "date YYYY-MM-DD").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin {

// A calendar date.
struct Date {
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31

    int dayOfYear() const; // 1 to 366
    int weekday() const;   // Sunday = 1 ... Saturday = 7
    std::string weekdayName() const; // "Sunday" ... "Saturday"
    std::string iso() const;         // "YYYY-MM-DD"
    Date plusDays(int days) const;
    std::int64_t daysSinceEpoch() const;
    static Date fromDaysSinceEpoch(std::int64_t days);
    // Parses "YYYY-MM-DD"; nullopt for anything else or an impossible date.
    static std::optional<Date> parse(const std::string& text);
    bool operator==(const Date&) const = default;
};

// Wall-clock date and time of day, honouring the override.
struct DateTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;

    std::string text() const; // "YYYY-MM-DD HH:MM:SS"
};

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the clock started; sampled once per frame by the loop.
    virtual double now() const = 0;
};

// Real monotonic time.
class SteadyClock : public Clock {
public:
    SteadyClock();
    double now() const override;

private:
    std::int64_t startNs_;
};

// Time that moves only when told to (headless runs and tests).
class ManualClock : public Clock {
public:
    double now() const override { return now_; }
    void advance(double seconds) { now_ += seconds; }
    void set(double seconds) { now_ = seconds; }

private:
    double now_ = 0.0;
};

namespace calendar {

// Today's local date, or the override when one is set.
Date today();
DateTime now();
void setToday(std::optional<Date> date);

} // namespace calendar

} // namespace tavrin
