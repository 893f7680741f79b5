#pragma once
// Number texts by pattern, always in the C locale: "." as the decimal separator, no
// thousands separator and never exponent notation, whatever locale the desktop runs in.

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

} // namespace vx
