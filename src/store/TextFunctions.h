#pragma once
// The small text helpers shared by the listing, the search and browse engines, the
// main window's lists and the export. They are pure: no state, no messages, and no
// text makes them fail.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Date.h"

namespace vx::gfs {

// Stored-text escaping of the escaped catalogue columns (ppath, name, mt, mc): the
// apostrophe becomes "::/AP/::", then the double quote "::/UV/::", then "%" "::/PE/::".
std::string killBadChars(std::string_view text);
// The reverse, token by token in the same order. A text that held a token before it
// was escaped does not come back as it was.
std::string getBadChars(std::string_view text);
// The same without a copy where nothing is replaced: `text` itself, else the result
// held in `scratch`.
std::string_view getBadCharsView(std::string_view text, std::string& scratch);

// `text` with every character of its escape tokens replaced by `fill`, the length kept:
// a search in the result finds only what the escaped text holds outside its tokens, at
// the position it has in `text`. Tokens are taken from left to right, as
// splitEscapedPath takes them.
std::string maskEscapeTokens(std::string_view text, char fill);

// A stored (escaped) path split at every `divider`, the divider kept out of the fields.
// The escape tokens hold ":" and "/" themselves and are never cut.
std::vector<std::string> splitEscapedPath(std::string_view path, std::string_view divider);

// Counts in messages. The form of a counted text that fits `count`: `one` when the count
// is exactly 1, `many` for every other count (0 takes the plural: "0 records").
std::string countForm(double count, std::string_view one, std::string_view many);
// `count` in decimal, a blank and the word that fits it: "1 line", "3 lines".
std::string countedWord(std::int64_t count, std::string_view one, std::string_view many);

// A byte count as the lists show it: "1000 bytes", "1 byte", "0.98 KB", "0.95 MB", "0.93 GB".
// Thresholds are powers of ten (strictly above), divisors powers of two.
std::string sizeFormatModifier(double bytes);

// Cleans a search text before it goes into SQL: everything from the first ";" is
// dropped, and DROP, DELETE, INSERT and SET (upper case only) are removed from the
// stretches outside double quotes, then from those outside apostrophes.
std::string anotherkiller(std::string_view text);

// The label proposed for a new listing: the name unchanged when its first three
// "-"-separated parts each start with a number above 0, else today's date
// ("yyyy-MM-dd"), a blank and the name. The second form takes "today" from the caller.
std::string datumdonazvu(std::string_view name);
std::string datumdonazvu(std::string_view name, const Date& today);

// The line end of the texts written into the error-report window: one carriage return.
std::string platformNewLine();

// Replaces every occurrence of `from` in one left-to-right pass; what a replacement
// produces is not searched again. Exact, case-sensitive matching.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

} // namespace vx::gfs
