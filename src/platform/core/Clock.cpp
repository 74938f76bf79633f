// Calendar arithmetic on the proleptic Gregorian calendar (days from civil).
#include "platform/core/Clock.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace tavrin {
namespace {

// Turns civil dates into a signed count of days from 1970-01-01 and back; adding days, the day of
// the year and the weekday all work on that count. Parsing checks the fields against the month
// lengths before it builds a date. The wall clock reads the local time and then, under a mutex,
// puts in the pinned date if one is set, leaving the time of day real. The steady clock is
// separate and measures from its own construction.
std::int64_t daysFromCivil(int y, int m, int d) {
    // Years are counted from March here, so January and February belong to the year before and the
    // leap day comes last.
    y -= m <= 2;
    // Integer division cuts toward zero, so a negative year is lowered by 399 to round down: -1
    // gives -400 / 400 = -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The month counts from March = 0, and the division gives the days before it: March 2 / 5 = 0,
    // April 155 / 5 = 31.
    const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 +
                         static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[static_cast<std::size_t>(m - 1)];
}

std::mutex overrideMutex;
std::optional<Date> overrideDate;

} // namespace

std::int64_t Date::daysSinceEpoch() const { return daysFromCivil(year, month, day); }

Date Date::fromDaysSinceEpoch(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365, so the last day of a four-year cycle stays
    // in its year: doe 1460 gives 1459 / 365 = 3, not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Date{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

int Date::dayOfYear() const {
    return static_cast<int>(daysSinceEpoch() - daysFromCivil(year, 1, 1)) + 1;
}

int Date::weekday() const {
    // 1970-01-01 was a Thursday (weekday 5 with Sunday = 1).
    std::int64_t d = daysSinceEpoch();
    // The remainder is negative before 1970, so 7 is added: day -1 gives (-1 + 7 + 4) % 7 = 3, a
    // Wednesday.
    int w = static_cast<int>(((d % 7) + 7 + 4) % 7); // 0 = Sunday
    return w + 1;
}

std::string Date::weekdayName() const {
    static constexpr std::array<const char*, 7> names{
        "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return names[static_cast<std::size_t>(weekday() - 1)];
}

std::string Date::iso() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::string DateTime::text() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month, date.day,
                  hour, minute, second);
    return buf;
}

Date Date::plusDays(int days) const { return fromDaysSinceEpoch(daysSinceEpoch() + days); }

std::optional<Date> Date::parse(const std::string& text) {
    // Exactly four, two and two digits: no signs, spaces or short fields.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) {
            return std::nullopt;
        }
    }
    auto num = [&](std::size_t at, std::size_t len) { return std::stoi(text.substr(at, len)); };
    int y = num(0, 4), m = num(5, 2), d = num(8, 2);
    // The month is checked before daysInMonth uses it as an array index. 2023-02-29 fails, as that
    // February has 28 days.
    if (m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) {
        return std::nullopt;
    }
    return Date{y, m, d};
}

SteadyClock::SteadyClock()
    : startNs_(std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count()) {}

double SteadyClock::now() const {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    return static_cast<double>(ns - startNs_) * 1e-9;
}

namespace calendar {

DateTime now() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    DateTime dt;
    dt.date = Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    dt.hour = local.tm_hour;
    dt.minute = local.tm_min;
    dt.second = local.tm_sec;
    std::lock_guard lock(overrideMutex);
    if (overrideDate) {
        dt.date = *overrideDate;
    }
    return dt;
}

Date today() { return now().date; }

// An empty optional removes the pin, so the real date returns.
void setToday(std::optional<Date> date) {
    std::lock_guard lock(overrideMutex);
    overrideDate = date;
}

} // namespace calendar
} // namespace tavrin
