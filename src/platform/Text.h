#pragma once
// Text helpers that must agree across the program.

#include <string>
#include <string_view>

namespace vx {

// Unicode lower case, one code point to its full lower form. The search field lower-cases
// a case-insensitive phrase with it and the catalogue connections' lower() folds names
// with it, so both sides of a LIKE see the same letters.
std::string lowerCase(std::string_view text);

} // namespace vx
