/*
 * Turns doubles into text by a digit pattern and reads numbers from the start of texts, using
 * to_chars and from_chars throughout so that no locale applies. formatNumber prints the magnitude
 * alone and adds the leading zeros and the sign itself. leadingWholeNumber reads plain digits
 * exactly and hands a fraction or exponent to leadingNumber.
 */
#include "platform/Format.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vx {

std::string formatNumber(double value, std::string_view pattern) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";

    // Only "0" and "." count in the pattern, and any other character, a leading "-" included, is
    // ignored. For example "00.000" gives minWhole 2 and decimals 3.
    int minWhole = 0;
    int decimals = 0;
    bool afterPoint = false;
    for (char c : pattern) {
        if (c == '.')
            afterPoint = true;
        else if (c == '0')
            ++(afterPoint ? decimals : minWhole);
    }
    if (minWhole < 1)
        minWhole = 1;

    // to_chars ignores the C library's locale, unlike printf once Qt has called setlocale.
    // A whole number below 2^53 is printed as an integer (the same digits, much faster:
    // lists print two or three such numbers per row).
    char buf[400];
    const double magnitude = std::fabs(value);
    std::to_chars_result res;
    // The sign is added later, after rounding, so the minus can be dropped when the value rounds
    // to zero. Below 2^53 the cast to uint64 is exact.
    if (decimals == 0 && magnitude < 9007199254740992.0 && magnitude == std::trunc(magnitude))
        res = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(magnitude));
    else
        res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, decimals);
    // When to_chars fails, "0" is shown instead.
    const std::string_view digits = res.ec == std::errc() ? std::string_view(buf, std::size_t(res.ptr - buf)) : "0";

    const std::size_t point = digits.find('.');
    const std::size_t whole = point == std::string_view::npos ? digits.size() : point;
    // For example 7 with "00" gives digits "7", whole 1 and pad 1, so "07".
    const std::size_t pad = whole < static_cast<std::size_t>(minWhole) ? static_cast<std::size_t>(minWhole) - whole : 0;
    // For example -0.004 with "0.00" prints "0.00", which is all zeros, so no minus is shown.
    const bool allZero = digits.find_first_not_of("0.") == std::string_view::npos;
    const bool minus = value < 0 && !allZero;

    std::string out;
    out.reserve((minus ? 1 : 0) + pad + digits.size());
    if (minus)
        out += '-';
    out.append(pad, '0');
    out += digits;
    return out;
}

double leadingNumber(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Requiring a digit or "." here keeps from_chars from reading "inf" or "nan" words, which it
    // would accept. The sign was stripped because from_chars refuses "+".
    if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '.'))
        return 0;
    double value = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // A number too large, such as "1e400", becomes infinity. A lone "." fails to parse and gives
    // 0.
    if (res.ec == std::errc::result_out_of_range)
        value = std::numeric_limits<double>::infinity();
    else if (res.ec != std::errc())
        return 0;
    return negative ? -value : value;
}

std::int32_t toInt32(double v) {
    if (std::isnan(v))
        return 0;
    // Truncating first rounds towards zero, so -3.7 gives -3. Values beyond the range are then
    // held at its ends.
    v = std::trunc(v);
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::optional<std::int64_t> leadingWholeNumber(std::string_view text) {
    std::string_view s = text;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // Integer from_chars refuses "+", so it is stripped here. Without the check, "+-5" would be
    // read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-')
            return 0;  // two signs: no number
    }
    std::int64_t whole = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), whole);
    // Digits beyond the 64-bit range give none at once, even when a fraction follows.
    if (ec == std::errc::result_out_of_range)
        return std::nullopt;
    // A ".", "e" or "E" right after the digits, or no leading digits at all, sends the text to
    // leadingNumber. For example "2.9" gives 2, "1e3" gives 1000, and ".5" or "abc" give 0.
    const bool more = end != s.data() + s.size() && (*end == '.' || *end == 'e' || *end == 'E');
    if (ec == std::errc() && !more)
        return whole;
    const double v = std::trunc(leadingNumber(text));
    if (std::isnan(v))
        return 0;
    // -2^63 and 2^63 are doubles: every whole double from the one up to below the other
    // converts.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
        return std::nullopt;
    return static_cast<std::int64_t>(v);
}

} // namespace vx
