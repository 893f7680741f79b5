/*
 * Writes and reads the catalogue's line-oriented interchange file. A file is the fixed texts from
 * headText, disksEndText and tailText, with disk elements between the first two and record
 * elements between the last two, each value first passed through appendValue or appendWholeNumber.
 * Reading goes line by line: lineKind classifies a line, and readElement pulls a Disk or Record
 * line's attributes out as views into it. leadingInt32 and leadingInt64 then turn numeric
 * attributes back, both resting on leadingNumber's parse and its bounds.
 */
#include "porter/InterchangeFile.h"

#include "platform/Format.h"
#include "store/TextFunctions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vx::porter {

namespace {

// kHead ends with a line end and each disk element begins with one, so a blank line separates the
// section tag from the first drecord line.
constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"  // write 1
    "\n\n"                                                              // 2
    "\n<database version=\"2\">\n"                                     // 3
    "\n\n"                                                              // 4
    "\n\t<disks>\n";                                                    // 5
constexpr std::string_view kDisksEnd =
    "\n\t</disks>\n"  // write 7
    "\n\t\n"          // 8
    "\n\t<paths>\n";  // 9
constexpr std::string_view kTail =
    "\n\t</paths>\n"     // write 11
    "\n\t\n"             // 12
    "\n</database>\n";  // 13

constexpr std::string_view kVersionLine = "<database version=\"2\">";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmedStart(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    return line.substr(i);
}

// Writes each attribute as name="value" with one blank before it and no escaping, so the values
// must already have come through appendValue; a raw double quote would end the value early for
// readElement.
template <std::size_t N>
void appendElement(std::string& out, std::string_view element, const std::array<std::string_view, N>& names,
                   const std::array<std::string, N>& values) {
    out += '<';
    out += element;
    for (std::size_t i = 0; i < N; ++i) {
        out += ' ';
        out += names[i];
        out += "=\"";
        out += values[i];
        out += '"';
    }
    out += "/>";
}

} // namespace

std::string_view headText() { return kHead; }
std::string_view disksEndText() { return kDisksEnd; }
std::string_view tailText() { return kTail; }

// When the value holds none of the characters that stripping or escaping touches, it goes in
// unchanged and nothing counts as lost. Stripping runs before escaping, so the escaping never sees
// a line break.
bool appendValue(std::string& out, std::string_view value) {
    if (value.find_first_of("\r\n'\"%") == std::string_view::npos) {
        out += value;
        return false;
    }
    std::string clean;
    clean.reserve(value.size());
    const bool lost = appendWithoutLineBreaks(clean, value);
    out += gfs::killBadChars(clean);
    return lost;
}

// Compares the final size with what a full copy would give: "a\r\nb" appends two of its four
// characters, so the size falls two short and the result is true.
bool appendWithoutLineBreaks(std::string& out, std::string_view value) {
    const std::size_t before = out.size() + value.size();
    for (char c : value)
        if (c != '\r' && c != '\n')
            out += c;
    return out.size() != before;
}

// Below 9e15, which is under 2^53, a double's nearest whole number fits a long long and llround
// gives it exactly, rounding half away from zero: 2.5 writes 3 and -2.5 writes -3. Larger
// magnitudes go to formatNumber, and so do infinities and NaN, for which the comparison is false.
void appendWholeNumber(std::string& out, double value) {
    // Exactly representable whole numbers take the short road.
    if (std::fabs(value) < 9.0e15) {
        // 24 bytes hold any long long in decimal, which needs at most 20 characters with the sign.
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(std::llround(value)));
        out.append(buf, res.ptr);
        return;
    }
    out += formatNumber(value, "0");
}

void appendDiskElement(std::string& out, const std::array<std::string, 5>& values) {
    out += "\n\t\t";
    appendElement(out, "drecord", kDiskAttributes, values);
    out += kLineEnd;
}

void appendRecordElement(std::string& out, const std::array<std::string, 10>& values) {
    out += "\t\t";
    appendElement(out, "record", kRecordAttributes, values);
    out += kLineEnd;
}

// The blank after each element name keeps a longer name such as "<recordx" from matching;
// readElement relies on these prefixes' exact lengths.
LineKind lineKind(std::string_view line) {
    const std::string_view t = trimmedStart(line);
    if (t.starts_with("<drecord "))
        return LineKind::Disk;
    if (t.starts_with("<record "))
        return LineKind::Record;
    if (t.starts_with("<database"))
        return LineKind::Database;
    if (t.starts_with("</database>"))
        return LineKind::End;
    return LineKind::Nothing;
}

bool isVersionLine(std::string_view line) { return line.find(kVersionLine) != std::string_view::npos; }

bool readElement(std::string_view line, LineKind kind, ElementValues& out) {
    out = ElementValues{};
    const bool disk = kind == LineKind::Disk;
    if (!disk && kind != LineKind::Record)
        return false;
    const std::size_t count = disk ? kDiskAttributes.size() : kRecordAttributes.size();
    std::string_view rest = trimmedStart(line);
    // Precondition: kind is the one lineKind gave this line, so the trimmed text starts with
    // exactly these 9 or 8 characters.
    rest.remove_prefix(disk ? 9 : 8);  // "<drecord " or "<record "
    for (;;) {
        rest = trimmedStart(rest);
        if (rest.empty() || rest.front() == '/' || rest.front() == '>')
            break;
        std::size_t i = 0;
        // A name ends at '=', a blank or a quote; an empty name matches no attribute and is passed
        // over like an unknown one.
        while (i < rest.size() && rest[i] != '=' && !isBlank(rest[i]) && rest[i] != '"')
            ++i;
        const std::string_view name = rest.substr(0, i);
        rest = trimmedStart(rest.substr(i));
        if (rest.empty() || rest.front() != '=')
            return false;
        rest = trimmedStart(rest.substr(1));
        if (rest.empty() || rest.front() != '"')
            return false;
        // The value ends at the very next double quote, so it can never hold one.
        const std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos)
            return false;
        const std::string_view value = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
        for (std::size_t k = 0; k < count; ++k) {
            const std::string_view want = disk ? kDiskAttributes[k] : kRecordAttributes[k];
            // A repeated attribute keeps its first value; later ones match nothing and are
            // skipped.
            if (name == want && !out.present[k]) {
                out.value[k] = value;
                out.present[k] = true;
                break;
            }
        }
    }
    // Every attribute of the element must be present; out was reset first, so no value from an
    // earlier line survives.
    for (std::size_t k = 0; k < count; ++k)
        if (!out.present[k])
            return false;
    return true;
}

double leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    text.remove_prefix(i);
    // from_chars accepts a minus but no plus, so one plus is skipped here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // An overflowing number such as "1e400" gives an infinity of the text's sign rather than 0.
    if (res.ec == std::errc::result_out_of_range)
        return text.starts_with('-') ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    // Text with no number, such as "abc" or "", gives 0. from_chars also reads "nan" and "inf", so
    // NaN and infinities can come back.
    return res.ec == std::errc() ? v : 0.0;
}

std::int32_t leadingInt32(std::string_view text) {
    const double v = leadingNumber(text);
    // NaN compares false with both bounds, so it is caught first; "1e10" clamps to the maximum,
    // and "3.5" rounds to 4.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::lround(v));
}

std::optional<std::int64_t> leadingInt64(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    std::string_view digits = text.substr(i);
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    std::int64_t whole = 0;
    // Parsing as an integer first keeps values above 2^53 exact: "9007199254740993" comes back
    // unchanged instead of through a double.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
    const std::string_view rest = digits.substr(static_cast<std::size_t>(end - digits.data()));
    // A '.', 'e' or 'E' right after the digits starts a fraction or exponent that the integer
    // parse stopped at; "12abc" still returns 12, while "12.7" goes on below and gives 13.
    const bool more = !rest.empty() && (rest.front() == '.' || rest.front() == 'e' || rest.front() == 'E');
    if (ec == std::errc::result_out_of_range)
        return std::nullopt;  // whole digits beyond the range: no fraction brings them back
    if (ec == std::errc() && !more)
        return whole;
    // A fraction or an exponent, or no whole digits at all (a number such as ".5", or
    // none): read as leadingInt32 reads, without its bounds.
    const double v = leadingNumber(text);
    if (std::isnan(v))
        return 0;
    // -2^63 and 2^63 are doubles: every whole double from the one up to below the other
    // converts.
    const double rounded = std::round(v);
    // The negated test rejects infinities as well: "1e19" is at least 2^63 and gives nullopt.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
        return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

} // namespace vx::porter
