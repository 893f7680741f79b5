#pragma once
// Text helpers that must agree across the program.

#include <string>
#include <string_view>

namespace vx {

// Unicode lower case, one code point to its full lower form. The search field lower-cases
// a case-insensitive phrase with it and the catalogue connections' lower() folds names
// with it, so both sides of a LIKE see the same letters.
std::string lowerCase(std::string_view text);

// The composed (NFC) form of a UTF-8 text. Names stored decomposed, as other systems
// write them, compare equal to the composed text typed here once both sides are
// composed. ASCII text is its own composed form and comes back unchanged at once.
std::string composedForm(std::string_view text);

// The text holds bytes below 0x80 only.
bool isAscii(std::string_view text);

} // namespace vx
