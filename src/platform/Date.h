#pragma once
// Dates as the catalogue stores them: seconds since 1904-01-01 00:00 counted on the
// local wall clock. The scale ignores daylight-saving time on purpose: a wall-clock
// reading maps to one number whatever the offset was at that moment, so the hour that
// is skipped in spring still has numbers and the hour that repeats in autumn gets the
// same numbers twice. Everything that turns components into that number or back goes
// through the one pair toTotalSeconds / fromTotalSeconds below.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// Wall-clock components. Values outside their usual range are allowed on input and
// carry into the next larger unit (month 13 is January of the next year, day 0 the last
// day of the month before, second 60 the next minute, and so on).
struct DateParts {
    int year = 1904;
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int hour = 0;     // 0..23
    int minute = 0;   // 0..59
    int second = 0;   // 0..59

    bool operator==(const DateParts&) const = default;
};

// Seconds from 1904-01-01 00:00 to the given wall-clock reading (proleptic Gregorian
// calendar, every day 86,400 seconds). Out-of-range components carry as described above.
double toTotalSeconds(const DateParts& parts);

// The wall-clock reading at `totalSeconds`; a fraction of a second is dropped (rounded
// down). A value that is not a finite number gives 1904-01-01 00:00:00.
DateParts fromTotalSeconds(double totalSeconds);

class Date {
public:
    // The current local date and time, to the whole second.
    Date();
    explicit Date(double totalSeconds) : total_(totalSeconds) {}
    explicit Date(const DateParts& parts) : total_(toTotalSeconds(parts)) {}

    // The local wall-clock reading of a moment given as seconds since 1970-01-01 UTC
    // (the file system's clock), in the time zone in force (TZ).
    static Date fromUnixTime(std::int64_t unixSeconds);

    int Year() const { return parts().year; }
    int Month() const { return parts().month; }
    int Day() const { return parts().day; }
    int Hour() const { return parts().hour; }
    int Minute() const { return parts().minute; }
    int Second() const { return parts().second; }

    // Each assignment changes one component of the date as it stands and then carries
    // like toTotalSeconds: setting day 31 while the date holds a 30-day month gives the
    // 1st of the next month, setting month 2 on the 30th gives 1 or 2 March. A fraction
    // of a second held by the date is kept.
    void setYear(int v);
    void setMonth(int v);
    void setDay(int v);
    void setHour(int v);
    void setMinute(int v);
    void setSecond(int v);

    double TotalSeconds() const { return total_; }
    void setTotalSeconds(double v) { total_ = v; }

    DateParts parts() const { return fromTotalSeconds(total_); }

    // "yyyy-MM-dd", the form SQL texts and default labels use.
    std::string SQLDate() const;
    // The forms lists show: "yyyy-MM-dd" and "HH:mm:ss" (24-hour clock), the same in
    // every locale.
    std::string ShortDate() const;
    std::string LongTime() const;
    // ShortDate() + " " + LongTime() written into `out`, without building strings (a list
    // of a million hits shows two dates a row); the text stays valid as long as `out`.
    using TextBuffer = std::array<char, 48>;
    std::string_view ShortDateLongTime(TextBuffer& out) const;

    bool operator==(const Date&) const = default;

private:
    template <typename Setter> void change(Setter s);
    double total_ = 0;
};

} // namespace vx
