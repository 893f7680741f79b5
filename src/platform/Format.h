#pragma once
// Number texts by pattern, always in the C locale: "." as the decimal separator, no
// thousands separator and never exponent notation, whatever locale the desktop runs in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

// `pattern` is an optional leading "-", then one or more "0" (the least number of whole
// digits, padded with leading zeros), then optionally "." followed by "0"s (the number of
// decimals, rounded to nearest). So "0" gives 1234, "00" gives 07, "0.00" gives 1.50 and
// "-0" gives -12. A negative value keeps its minus sign with every pattern; a value that
// rounds to zero never shows one. Huge values print every digit; a value that is not a
// number prints "nan", infinities "inf" and "-inf".
std::string formatNumber(double value, std::string_view pattern);

// The number a text begins with: optional blanks and sign, then digits with an optional
// fraction and exponent ("12abc" gives 12, " -1.5e3x" gives -1500); 0 when the text
// begins with no number. A number too large for a double gives an infinity.
double leadingNumber(std::string_view text);

// A number as a 32-bit integer: the fraction dropped (towards zero), values beyond the
// range held at its ends, NaN giving 0.
std::int32_t toInt32(double value);

// The whole number a text begins with, as 64 bits: leading digits are read exactly (a
// double would round numbers above 2^53 to a neighbour); a number with a fraction or an
// exponent is read as leadingNumber reads it, its fraction dropped as toInt32 drops it.
// 0 when the text begins with no number; none when the number lies outside the 64-bit
// range, where holding it at an end would make it another number.
std::optional<std::int64_t> leadingWholeNumber(std::string_view text);

} // namespace vx
