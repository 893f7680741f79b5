/*
 * Converts between a count of seconds since 1904-01-01 00:00:00 and calendar fields, using day
 * counts over 400-year eras of 146097 days. toTotalSeconds first brings the month into 1..12 and
 * then adds day, hour, minute and second linearly, so out-of-range fields roll over.
 * fromTotalSeconds clamps its input and splits it back into fields. Date's setters round-trip
 * through parts() and toTotalSeconds, and the text forms are written into fixed character buffers.
 */
#include "platform/Date.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace vx {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Built-in division truncates toward zero, but this rounds down. For example, floorDiv(-1, 12) is
// -1 rather than 0, so months and seconds before an era or the epoch fall into the earlier year or
// day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days between 1970-01-01 and y-m-d of the proleptic Gregorian calendar (m in 1..12,
// d counted from 1 and allowed to run past the month's end).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Counts January and February as months 11 and 12 of the previous year, so a leap day falls at
    // the end of the shifted year. With March as 0, April gives doy (153 + 2) / 5 = 31.
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Shifts the origin to 1970-01-01. Traced for 1970-01-01: y becomes 1969, era 4, yoe 369, doy
    // 306, and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468 + (d - 1);
}

void civilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 belong to the shifted year that began the previous March, so they move into
    // the next civil year.
    y = yoe + era * 400 + (m <= 2);
}

// Negative, because 1904 precedes 1970. Both conversions subtract or add it to move between the
// two origins.
const std::int64_t kEpochDays = daysFromCivil(1904, 1, 1);

// Keeps day arithmetic far inside 64 bits and the year inside int.
constexpr double kLimit = 4.0e16;

// Writes v (0..99) as two digits.
char* putTwoDigits(char* out, int v) {
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
    return out + 2;
}

// "yyyy-MM-dd" (the year zero-padded to four digits, with its sign when negative);
// returns the end. `out` has room for 32 characters.
char* putSqlDate(char* out, const DateParts& p) {
    if (p.year >= 0 && p.year <= 9999) {
        out = putTwoDigits(out, p.year / 100);
        out = putTwoDigits(out, p.year % 100);
    } else {
        // Here %04d keeps a minus sign inside the width, so year -5 is written as "-005".
        out += std::snprintf(out, 16, "%04d", p.year);
    }
    *out++ = '-';
    out = putTwoDigits(out, p.month);
    *out++ = '-';
    return putTwoDigits(out, p.day);
}

// "HH:mm:ss"; returns the end.
char* putLongTime(char* out, const DateParts& p) {
    out = putTwoDigits(out, p.hour);
    *out++ = ':';
    out = putTwoDigits(out, p.minute);
    *out++ = ':';
    return putTwoDigits(out, p.second);
}

DateParts partsOf(const std::tm& tm) {
    return DateParts{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                     tm.tm_sec};
}

} // namespace

double toTotalSeconds(const DateParts& p) {
    // Normalizes the month into 1..12 and carries into the year. Month 13 of 2020 becomes January
    // 2021, and month 0 becomes December of the year before.
    const std::int64_t monthIndex = static_cast<std::int64_t>(p.month) - 1;
    const std::int64_t year = p.year + floorDiv(monthIndex, 12);
    const std::int64_t month = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    // The day is added as an offset from the 1st, so day 0 gives the previous month's last day and
    // January 32 gives February 1.
    const std::int64_t days = daysFromCivil(year, month, 1) + (static_cast<std::int64_t>(p.day) - 1)
                              - kEpochDays;
    const std::int64_t secs = days * kSecondsPerDay + static_cast<std::int64_t>(p.hour) * 3600
                              + static_cast<std::int64_t>(p.minute) * 60 + p.second;
    return static_cast<double>(secs);
}

DateParts fromTotalSeconds(double totalSeconds) {
    // NaN and infinities become 0, which is 1904-01-01 00:00:00.
    if (!std::isfinite(totalSeconds))
        totalSeconds = 0;
    if (totalSeconds > kLimit)
        totalSeconds = kLimit;
    if (totalSeconds < -kLimit)
        totalSeconds = -kLimit;
    // Flooring keeps rest in 0..86399. For example, -0.5 becomes -1, which is 23:59:59 on the day
    // before the epoch.
    const auto secs = static_cast<std::int64_t>(std::floor(totalSeconds));
    const std::int64_t days = floorDiv(secs, kSecondsPerDay);
    const std::int64_t rest = secs - days * kSecondsPerDay;
    DateParts p;
    std::int64_t year = 0;
    civilFromDays(days + kEpochDays, year, p.month, p.day);
    p.year = static_cast<int>(year);
    p.hour = static_cast<int>(rest / 3600);
    p.minute = static_cast<int>(rest % 3600 / 60);
    p.second = static_cast<int>(rest % 60);
    return p;
}

Date::Date() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (localtime_r(&now, &tm))
        total_ = toTotalSeconds(partsOf(tm));
    else
        total_ = static_cast<double>(now) + toTotalSeconds(DateParts{1970, 1, 1, 0, 0, 0});
}

Date Date::fromUnixTime(std::int64_t unixSeconds) {
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (localtime_r(&t, &tm))
        return Date(partsOf(tm));
    // Outside what the C library converts: count it as if the zone were UTC.
    return Date(static_cast<double>(unixSeconds) + toTotalSeconds(DateParts{1970, 1, 1, 0, 0, 0}));
}

template <typename Setter> void Date::change(Setter s) {
    const double whole = std::floor(total_);
    // Keeps the sub-second part across a setter. A non-finite total_ contributes no fraction.
    const double fraction = std::isfinite(total_) ? total_ - whole : 0.0;
    DateParts p = parts();
    s(p);
    total_ = toTotalSeconds(p) + fraction;
}

void Date::setYear(int v) { change([v](DateParts& p) { p.year = v; }); }
void Date::setMonth(int v) { change([v](DateParts& p) { p.month = v; }); }
void Date::setDay(int v) { change([v](DateParts& p) { p.day = v; }); }
void Date::setHour(int v) { change([v](DateParts& p) { p.hour = v; }); }
void Date::setMinute(int v) { change([v](DateParts& p) { p.minute = v; }); }
void Date::setSecond(int v) { change([v](DateParts& p) { p.second = v; }); }

std::string Date::SQLDate() const {
    char buf[32];
    return std::string(buf, putSqlDate(buf, parts()));
}

std::string Date::ShortDate() const { return SQLDate(); }

std::string Date::LongTime() const {
    char buf[16];
    return std::string(buf, putLongTime(buf, parts()));
}

std::string_view Date::ShortDateLongTime(TextBuffer& out) const {
    const DateParts p = parts();
    // No terminating null is written. The returned view points into out and is valid only while
    // out lives.
    char* end = putSqlDate(out.data(), p);
    *end++ = ' ';
    end = putLongTime(end, p);
    return {out.data(), static_cast<std::size_t>(end - out.data())};
}

} // namespace vx
