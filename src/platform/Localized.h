#pragma once
// Localised texts. Every text shown to the user that is a named constant is looked up
// by "Class.constant" and falls back to its English default.
//
// The values come from one plain UTF-8 language file per locale, named
// "<locale>.txt" (for example "de_DE.txt", then "de.txt" for the language alone),
// searched in this order:
//   1. the file set with setLanguageFile (tests, or a user's explicit choice);
//   2. the "lang" folder of the application's folder ($XDG_DATA_HOME/Vaultrix/lang/,
//      by default ~/.local/share/Vaultrix/lang/), where a user may drop a translation;
//   3. the "lang" folder beside the executable, where an installation ships them.
// The first file found is the only one read. Its lines are "key = value"; blank lines
// and lines starting with "#" are ignored; key and value are trimmed of blanks; in a
// value "\n", "\r", "\t" and "\\" stand for a line feed, a carriage return, a tab and
// a backslash. A key without a value in the file keeps its English default.
//
// Placeholders such as "XXXXVTXXXX" or "XXXNUMBERXXX" are left in the text: the
// callers replace them.

#include <string>

namespace vx {

// The localised value of `key`, or `englishDefault` when the language file has none.
std::string localized(const std::string& key, const std::string& englishDefault);

// Reads `path` as the language file from now on (an empty path returns to the search
// above). The file is read at once; a missing or unreadable file gives no values.
void setLanguageFile(const std::string& path);

// The language file in use, empty when none was found.
std::string languageFile();

} // namespace vx
