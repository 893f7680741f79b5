/*
 * Handles the stored-text escaping. Three characters are swapped for tokens that all begin with
 * "::/", and the swap can be undone, masked or split around without a token being cut. The file
 * also holds the counted-word and byte-size texts of messages, the cleaning of a search text
 * before SQL, and the date prefix of listing labels. Private helpers (tokenAt, split, join,
 * leadingNumber) serve the public functions, and replaceAll does every replacement.
 */
#include "store/TextFunctions.h"

#include "platform/Format.h"

#include <array>
#include <cmath>
#include <vector>

namespace vx::gfs {

namespace {

// All three tokens start with "::/", which maskEscapeTokens and getBadCharsView use as their quick
// test for whether a text holds any token.
constexpr std::string_view kApostropheToken = "::/AP/::";
constexpr std::string_view kQuoteToken = "::/UV/::";
constexpr std::string_view kPercentToken = "::/PE/::";

// The length of the escape token `text` begins with; 0 when it begins with none.
std::size_t tokenAt(std::string_view text) {
    // The three tokens are eight characters long and differ, so at most one matches: "::/AP/::x"
    // gives 8 and "::/x" gives 0.
    for (const std::string_view t : {kApostropheToken, kQuoteToken, kPercentToken})
        if (text.starts_with(t))
            return t.size();
    return 0;
}

// Splits at every occurrence of `sep` (kept out of the fields); n separators give
// n + 1 fields, so joining the fields with `sep` gives the text back.
std::vector<std::string> split(std::string_view text, std::string_view sep) {
    // split("a--b", "-") gives "a", "" and "b"; an empty text gives one empty field.
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            return fields;
        }
        fields.emplace_back(text.substr(start, at - start));
        start = at + sep.size();
    }
}

std::string join(const std::vector<std::string>& fields, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += sep;
        out += fields[i];
    }
    return out;
}

// Only the upper-case forms: a lower- or mixed-case word in a name ("Dropbox",
// "Settings") is part of what the user searches for, not a statement keyword.
std::string removeStatementWords(std::string text) {
    // Each word is removed in its own pass over the whole text, in this order.
    static constexpr std::array<std::string_view, 4> kWords = {"DROP", "DELETE", "INSERT", "SET"};
    for (const auto word : kWords)
        text = replaceAll(text, word, "");
    return text;
}

// Cleans the pieces outside pairs of `quote` (even-numbered pieces).
std::string cleanOutside(std::string_view text, std::string_view quote) {
    // For `a "DROP" SET` split at the double quote, pieces 0 ("a ") and 2 (" SET") are cleaned and
    // piece 1 is kept, which gives `a "DROP" `. After an odd count of quotes, the last piece has
    // an odd index and is kept.
    auto pieces = split(text, quote);
    for (std::size_t i = 0; i < pieces.size(); i += 2)
        pieces[i] = removeStatementWords(std::move(pieces[i]));
    return join(pieces, quote);
}

// The number a text starts with, as the label test reads it: leading blanks, an
// optional sign, digits with an optional fraction. No number reads as 0.
double leadingNumber(std::string_view text) {
    // "12abc" reads 12, "-3" reads -3, ".5" reads 0.5, while "abc", "-" and "." read 0 because no
    // digit was seen.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    double sign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            sign = -1;
        ++i;
    }
    double value = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        digits = true;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value += (text[i] - '0') * scale;
            scale /= 10;
            digits = true;
            ++i;
        }
    }
    return digits ? sign * value : 0;
}

} // namespace

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would match at every position and the loop would never end, so the text
    // comes back unchanged.
    if (from.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(from, start);
        if (at == std::string_view::npos)
            break;
        out.append(text.substr(start, at - start));
        out.append(to);
        // The search goes on after the match, not after the inserted text: replaceAll("aaa", "aa",
        // "a") gives "aa".
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

std::string maskEscapeTokens(std::string_view text, char fill) {
    std::string out(text);
    if (text.find("::/") == std::string_view::npos)
        return out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t token = tokenAt(text.substr(i));
        if (token) {
            // Overwrites the token's characters with as many fill characters, so positions stay
            // the same: "a::/AP/::b" with '#' becomes "a########b".
            out.replace(i, token, token, fill);
            i += token;
        } else {
            ++i;
        }
    }
    return out;
}

std::vector<std::string> splitEscapedPath(std::string_view path, std::string_view divider) {
    // Starts with one empty field, so an empty path gives one empty field and a trailing divider
    // gives an empty last field.
    std::vector<std::string> fields(1);
    if (divider.empty()) {
        fields[0] = std::string(path);
        return fields;
    }
    std::size_t i = 0;
    while (i < path.size()) {
        const std::string_view rest = path.substr(i);
        // A token is tested before the divider so that a divider such as "/" or ":" never cuts
        // one: "x::/AP/::y/z" split at "/" gives "x::/AP/::y" and "z".
        if (const std::size_t token = tokenAt(rest)) {
            fields.back() += rest.substr(0, token);
            i += token;
            continue;
        }
        if (rest.starts_with(divider)) {
            fields.emplace_back();
            i += divider.size();
            continue;
        }
        fields.back() += path[i];
        ++i;
    }
    return fields;
}

std::string killBadChars(std::string_view text) {
    // "it's 5%" becomes "it::/AP/::s 5::/PE/::".
    std::string out = replaceAll(text, "'", kApostropheToken);
    out = replaceAll(out, "\"", kQuoteToken);
    return replaceAll(out, "%", kPercentToken);
}

std::string getBadChars(std::string_view text) {
    std::string scratch;
    const std::string_view out = getBadCharsView(text, scratch);
    // The pointer comparison tells whether the view points into scratch. If it does, scratch is
    // moved out; if not, the view is the untouched input and is copied.
    return out.data() == scratch.data() ? std::move(scratch) : std::string(out);
}

std::string_view getBadCharsView(std::string_view text, std::string& scratch) {
    // Every token begins with this; most stored texts hold none.
    if (text.find("::/") == std::string_view::npos)
        return text;
    // The returned view points into scratch and is valid only while the caller keeps scratch alive
    // and unchanged.
    scratch = replaceAll(text, kApostropheToken, "'");
    scratch = replaceAll(scratch, kQuoteToken, "\"");
    scratch = replaceAll(scratch, kPercentToken, "%");
    return scratch;
}

std::string countForm(double count, std::string_view one, std::string_view many) {
    // The comparison is exact: 1.0 takes `one`, while 0, 0.5 and 2 take `many`.
    return std::string(count == 1.0 ? one : many);
}

std::string countedWord(std::int64_t count, std::string_view one, std::string_view many) {
    // countedWord(1, "line", "lines") gives "1 line"; countedWord(0, ...) gives "0 lines".
    return std::to_string(count) + " " + countForm(static_cast<double>(count), one, many);
}

std::string sizeFormatModifier(double bytes) {
    // 1500 is above 1000, so it is divided by 1024 and shows as 1.46 KB. 1000 itself is not above
    // 1000 and stays in bytes.
    if (bytes > 1000000000.0)
        return formatNumber(bytes / 1073741824.0, "0.00") + " GB";
    if (bytes > 1000000.0)
        return formatNumber(bytes / 1048576.0, "0.00") + " MB";
    if (bytes > 1000.0)
        return formatNumber(bytes / 1024.0, "0.00") + " KB";
    // The word is chosen from the count rounded to a whole number, so 1.2 takes "byte".
    return formatNumber(bytes, "-0") + " " + countForm(std::round(bytes), "byte", "bytes");
}

std::string anotherkiller(std::string_view text) {
    // "abc; DROP x" keeps only "abc".
    const std::size_t semicolon = text.find(';');
    const std::string_view kept = semicolon == std::string_view::npos ? text : text.substr(0, semicolon);
    // Each pass splits its own input, so `"DROP"` keeps the word in the first pass but loses it in
    // the second, where no apostrophes surround it.
    return cleanOutside(cleanOutside(kept, "\""), "'");
}

std::string datumdonazvu(std::string_view name) {
    // Passes a default-constructed Date as today.
    return datumdonazvu(name, Date());
}

std::string datumdonazvu(std::string_view name, const Date& today) {
    const auto parts = split(name, "-");
    bool startsWithDate = true;
    for (std::size_t k = 0; k < 3; ++k) {
        // "3-7-9 disk" has three parts that start above 0 and is kept. "0-1-2" fails on its first
        // part, and "a-b" has fewer than three parts, so both are prefixed.
        if (k >= parts.size() || !(leadingNumber(parts[k]) > 0)) {
            startsWithDate = false;
            break;
        }
    }
    if (startsWithDate)
        return std::string(name);
    return today.SQLDate() + " " + std::string(name);
}

std::string platformNewLine() {
    // A lone carriage return, not "\r\n".
    return "\r";
}

} // namespace vx::gfs
