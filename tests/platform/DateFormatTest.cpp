#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "platform/Date.h"
#include "platform/Format.h"

using vx::Date;
using vx::DateParts;

namespace {

// Puts the process in a time zone for one test and restores the previous one.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneGuard() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

} // namespace

TEST(DateTest, TotalSecondsAnchorsAndRoundTrips) {
    struct Case {
        DateParts parts;
        double total;
    };
    const Case cases[] = {
        {{1904, 1, 1, 0, 0, 0}, 0},
        {{1903, 12, 31, 23, 59, 59}, -1},
        {{1970, 1, 1, 0, 0, 0}, 2082844800},
        {{2001, 1, 1, 0, 0, 0}, 3061152000},
        {{2000, 2, 29, 12, 0, 0}, 3034670400},
        {{2100, 3, 1, 0, 0, 0}, 6190387200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vx::toTotalSeconds(c.parts), c.total) << c.parts.year;
        EXPECT_EQ(vx::fromTotalSeconds(c.total), c.parts) << c.parts.year;
    }
    // A fraction of a second is dropped downwards, also before 1904.
    EXPECT_EQ(vx::fromTotalSeconds(59.9).second, 59);
    EXPECT_EQ(vx::fromTotalSeconds(-0.5), (DateParts{1903, 12, 31, 23, 59, 59}));
}

TEST(DateTest, EachAssignmentCarriesFromTheDateAsItStands) {
    struct Case {
        const char* what;
        DateParts start;
        void (*apply)(Date&);
        DateParts expected;
    };
    const Case cases[] = {
        {"day 31 in April", {2024, 4, 15, 10, 0, 0}, [](Date& d) { d.setDay(31); }, {2024, 5, 1, 10, 0, 0}},
        {"day 0", {2024, 3, 15, 10, 0, 0}, [](Date& d) { d.setDay(0); }, {2024, 2, 29, 10, 0, 0}},
        {"month 13", {2024, 4, 15, 10, 0, 0}, [](Date& d) { d.setMonth(13); }, {2025, 1, 15, 10, 0, 0}},
        {"month 0", {2024, 4, 15, 10, 0, 0}, [](Date& d) { d.setMonth(0); }, {2023, 12, 15, 10, 0, 0}},
        {"29 Feb of a common year", {2023, 2, 1, 0, 0, 0}, [](Date& d) { d.setDay(29); }, {2023, 3, 1, 0, 0, 0}},
        {"year from a leap day", {2024, 2, 29, 0, 0, 0}, [](Date& d) { d.setYear(2023); }, {2023, 3, 1, 0, 0, 0}},
        {"hour 24", {2024, 12, 31, 5, 6, 7}, [](Date& d) { d.setHour(24); }, {2025, 1, 1, 0, 6, 7}},
        {"second -1", {2024, 1, 1, 0, 0, 30}, [](Date& d) { d.setSecond(-1); }, {2023, 12, 31, 23, 59, 59}},
        {"minute 60", {2024, 1, 1, 0, 10, 0}, [](Date& d) { d.setMinute(60); }, {2024, 1, 1, 1, 0, 0}},
        // Day, month, year in that order: 29 February is set while the year is still 2023,
        // so it has already carried to 1 March when the year arrives.
        {"day, month, year in turn", {2023, 1, 31, 0, 0, 0},
         [](Date& d) { d.setDay(29); d.setMonth(2); d.setYear(2024); }, {2024, 3, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Date d(c.start);
        c.apply(d);
        EXPECT_EQ(d.parts(), c.expected) << c.what;
    }
}

TEST(DateTest, ComponentsFractionAndTexts) {
    Date d(DateParts{2009, 3, 5, 7, 8, 9});
    EXPECT_EQ(d.Year(), 2009);
    EXPECT_EQ(d.Month(), 3);
    EXPECT_EQ(d.Day(), 5);
    EXPECT_EQ(d.Hour(), 7);
    EXPECT_EQ(d.Minute(), 8);
    EXPECT_EQ(d.Second(), 9);
    EXPECT_EQ(d.SQLDate(), "2009-03-05");
    EXPECT_EQ(d.ShortDate(), "2009-03-05");
    EXPECT_EQ(d.LongTime(), "07:08:09");
    EXPECT_EQ(Date(DateParts{812, 11, 30, 23, 0, 0}).SQLDate(), "0812-11-30");

    Date f(100.5);
    EXPECT_EQ(f.Second(), 40);
    f.setMinute(2);
    EXPECT_EQ(f.TotalSeconds(), 160.5);
    f.setTotalSeconds(3061152000);
    EXPECT_EQ(f.SQLDate(), "2001-01-01");
}

// The list form of a date, written without strings, against the printf forms of its
// components over the whole range: years of fewer and more than four digits, before
// year 0, and values that are not dates at all.
TEST(DateTest, ListFormMatchesTheComponentsEverywhere) {
    const double cases[] = {0, 59.9, 3061152000, 3600000000.0 + 86399, -1, -62e9, -1e12, 4e11, 4e16, 5e16,
                            -4e16, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (const double seconds : cases) {
        const Date d(seconds);
        const DateParts p = d.parts();
        char expected[96];
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                      p.minute, p.second);
        Date::TextBuffer buffer;
        EXPECT_EQ(d.ShortDateLongTime(buffer), expected) << seconds;
        EXPECT_EQ(d.ShortDate() + " " + d.LongTime(), expected) << seconds;
    }
}

TEST(DateTest, NowIsTheLocalWallClock) {
    ZoneGuard zone("Europe/Bratislava");
    const std::time_t before = std::time(nullptr);
    const Date now;
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(now.TotalSeconds(), Date::fromUnixTime(before).TotalSeconds());
    EXPECT_LE(now.TotalSeconds(), Date::fromUnixTime(after).TotalSeconds());
}

// The scale counts wall-clock readings: across a daylight-saving change the numbers jump
// or repeat with the clock, and every wall-clock reading converts to and fro unchanged.
TEST(DateTest, DaylightSavingChangesFollowTheWallClock) {
    ZoneGuard zone("Europe/Bratislava");
    struct Case {
        const char* what;
        std::int64_t unix;
        DateParts wall;
    };
    const Case cases[] = {
        {"last second of winter time", 1711846799, {2024, 3, 31, 1, 59, 59}},
        {"first second of summer time", 1711846800, {2024, 3, 31, 3, 0, 0}},
        {"02:30 summer time in autumn", 1729989000, {2024, 10, 27, 2, 30, 0}},
        {"02:30 winter time, an hour later", 1729992600, {2024, 10, 27, 2, 30, 0}},
        {"summer afternoon", 1588748889, {2020, 5, 6, 9, 8, 9}},
    };
    for (const Case& c : cases) {
        const Date d = Date::fromUnixTime(c.unix);
        EXPECT_EQ(d.parts(), c.wall) << c.what;
        EXPECT_EQ(d.TotalSeconds(), vx::toTotalSeconds(c.wall)) << c.what;
        EXPECT_EQ(vx::fromTotalSeconds(d.TotalSeconds()), c.wall) << c.what;
    }
    // One real second in spring spans an hour and a second of the scale.
    EXPECT_EQ(Date::fromUnixTime(1711846800).TotalSeconds() - Date::fromUnixTime(1711846799).TotalSeconds(),
              3601);
    // A reading the local clock skipped still has its number and comes back unchanged.
    const DateParts skipped{2024, 3, 31, 2, 30, 0};
    EXPECT_EQ(vx::fromTotalSeconds(vx::toTotalSeconds(skipped)), skipped);
}

TEST(FormatTest, PatternsInTheCLocale) {
    struct Case {
        double value;
        const char* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {1.5, "0.00", "1.50"},
        {1234567.891, "0.00", "1234567.89"},
        {0.005, "0.00", "0.01"},
        {-0.001, "0.00", "0.00"},
        {999.999, "0.00", "1000.00"},
        {0, "0", "0"},
        {-0.4, "0", "0"},
        {1234.6, "0", "1235"},
        {3061152000, "0", "3061152000"},
        {1e20, "0", "100000000000000000000"},
        {-12, "-0", "-12"},
        {-12, "0", "-12"},
        {1048576, "-0", "1048576"},
        {7, "00", "07"},
        {123, "00", "123"},
        {-5, "00", "-05"},
        {-0.0, "-0", "0"},
        {0.5, "0", "0"},
        {2.5, "0", "2"},
        {-1.5, "-0", "-2"},
        {9007199254740991, "-0", "9007199254740991"},
        {9007199254740994, "-0", "9007199254740994"},
        {1e17, "0", "100000000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), "0", "nan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vx::formatNumber(c.value, c.pattern), c.expected) << c.value << " " << c.pattern;
    // The largest doubles print every digit, no exponent.
    const std::string huge = vx::formatNumber(1e300, "0");
    EXPECT_EQ(huge.size(), 301u);
    EXPECT_EQ(huge.find_first_not_of("0123456789"), std::string::npos);
}

TEST(FormatTest, LeadingNumberAndItsWholeNumber) {
    struct Case {
        const char* text;
        double number;
        std::int32_t whole;
    };
    const Case cases[] = {
        {"12abc", 12, 12},     {"abc", 0, 0},          {"", 0, 0},
        {"  -1.5e3x", -1500, -1500}, {"+7", 7, 7},     {"2.9", 2.9, 2},
        {"-2.9", -2.9, -2},    {".5", 0.5, 0},         {"1e", 1, 1},
        {"- 3", 0, 0},         {"99999999999", 99999999999.0, 2147483647},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(vx::leadingNumber(c.text), c.number) << c.text;
        EXPECT_EQ(vx::toInt32(vx::leadingNumber(c.text)), c.whole) << c.text;
    }
    EXPECT_EQ(vx::toInt32(-1e300), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(vx::toInt32(std::numeric_limits<double>::quiet_NaN()), 0);
}

// Whole digits are read exactly, not through a double, which would make the numbers
// near 2^63 one number or none; a number outside 64 bits is none rather than an end
// of the range, which is another number.
TEST(FormatTest, LeadingWholeNumberAsSixtyFourBits) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> whole;
    };
    const Case cases[] = {
        {"2147483653", 2147483653},
        {" +9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775806x", std::numeric_limits<std::int64_t>::max() - 1},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"1e19", std::nullopt},
        {"9.3e+18", std::nullopt},
        {"1e300", std::nullopt},
        {"2.9", 2},
        {"-2.9", -2},
        {"1.5e3", 1500},
        {"7.0", 7},
        {"abc", 0},
        {"", 0},
        {"+-5", 0},
        {"- 3", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vx::leadingWholeNumber(c.text), c.whole) << c.text;
}
