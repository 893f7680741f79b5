/*
 * Helpers that the search and browse passes share to turn catalogue results into list rows. They
 * split stored names, format sizes and dates along with their sort tags, decode escape codes for
 * matching, build location tags and find result columns by name. The row helpers take the pass's
 * own scratch date and text buffer, so a row needs no new date object or buffer. mapFields is run
 * on a result set before its rows are read.
 */
#include "engines/EngineRows.h"

#include "app/NamedPictures.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"
#include "store/gfs.h"

#include "platform/Date.h"
#include "platform/Format.h"
#include "platform/ListBox.h"
#include "platform/SqlDatabase.h"

#include <algorithm>

namespace vx {

SplitNameView splitStoredNameView(std::string_view name) {
    static constexpr std::string_view kSep = "::/::";
    const std::size_t first = name.find(kSep);
    if (first == std::string_view::npos)
        return {name, {}};
    std::string_view rest = name.substr(first + kSep.size());
    // Only the text before a second separator is kept, so "a::/::b::/::c" yields {"a", "b"}. A
    // name with no separator yields itself and an empty file-system part.
    const std::size_t second = rest.find(kSep);
    if (second != std::string_view::npos)
        rest = rest.substr(0, second);
    return {name.substr(0, first), rest};
}

SplitName splitStoredName(std::string_view name) {
    const SplitNameView parts = splitStoredNameView(name);
    return {std::string(parts.shown), std::string(parts.fileSystem)};
}

std::string listDateText(Date& scratch, double totalSeconds) {
    Date::TextBuffer text;
    return std::string(listDateText(scratch, totalSeconds, text));
}

std::string_view listDateText(Date& scratch, double totalSeconds, Date::TextBuffer& text) {
    scratch.setTotalSeconds(totalSeconds);
    return scratch.ShortDateLongTime(text);
}

std::string_view storedDateText(Date& scratch, double totalSeconds, Date::TextBuffer& text) {
    // A stored 0 yields an empty view without touching scratch or the buffer; any other value,
    // negatives included, is formatted.
    return totalSeconds == 0 ? std::string_view() : listDateText(scratch, totalSeconds, text);
}

std::string_view shownNameForMatch(std::string_view text, std::string& scratch, bool anyLetterCase) {
    if (!anyLetterCase)
        return gfs::getBadCharsView(text, scratch);
    // Text with no "::/" cannot hold a code, so it is returned as it is and scratch is left
    // untouched.
    if (text.find("::/") == std::string_view::npos)
        return text;
    // The codes in getBadChars' order, each replaced throughout before the next.
    static constexpr std::pair<std::string_view, char> kCodes[] = {{"::/ap/::", '\''}, {"::/uv/::", '"'}, {"::/pe/::", '%'}};
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::string from(text);
    for (const auto& [code, character] : kCodes) {
        scratch.clear();
        std::size_t i = 0;
        while (i < from.size()) {
            // A code matches when enough characters remain, the next three are exactly "::/", and
            // each code character equals the lower-cased text character; "::/AP/::" thus becomes
            // an apostrophe.
            if (from.size() - i >= code.size() && from.compare(i, 3, "::/") == 0 &&
                std::equal(code.begin(), code.end(), from.begin() + static_cast<std::ptrdiff_t>(i),
                           [&](char a, char b) { return a == lower(b); })) {
                scratch += character;
                i += code.size();
            } else {
                scratch += from[i++];
            }
        }
        // The buffers swap so that each pass reads the previous pass's output.
        from.swap(scratch);
    }
    // The returned view points into scratch, so it is valid only until the caller changes or
    // reuses scratch.
    scratch.swap(from);
    return scratch;
}

std::string wholeNumberText(double value) { return formatNumber(value, "-0"); }

void setSizeAndDateCells(ListBox& list, int row, SizeDateCells columns, DatabaseField* size, DatabaseField* changed,
                         DatabaseField* created, Date& scratch, Date::TextBuffer& text) {
    // Each cell is written only when its field exists. The tag holds the raw whole number the list
    // sorts by, so a date of 0 shows an empty cell but is still tagged "0".
    if (size) {
        const double bytes = size->DoubleValue();
        list.setCell(row, columns.size, gfs::sizeFormatModifier(bytes));
        list.setCellTag(row, columns.size, wholeNumberText(bytes));
    }
    if (changed) {
        const double seconds = changed->DoubleValue();
        list.setCell(row, columns.changed, storedDateText(scratch, seconds, text));
        list.setCellTag(row, columns.changed, wholeNumberText(seconds));
    }
    if (created) {
        const double seconds = created->DoubleValue();
        list.setCell(row, columns.created, storedDateText(scratch, seconds, text));
        list.setCellTag(row, columns.created, wholeNumberText(seconds));
    }
}

std::string locationTagSeparator(std::string_view dd) {
    std::string sep = "::/x";
    sep += dd;
    sep += "x/::";
    return sep;
}

std::string locationTag(std::size_t catalogueIndex, const std::string& catalogueName,
                        const std::string& diskNumberText, const DiskRecord& disk) {
    // The separator embeds the disk's divider, so with dd "/" the fields are joined by
    // "::/x/x/::". The tag starts with the catalogue index, and each of the six fields follows its
    // own separator, with dd last.
    const std::string sep = locationTagSeparator(disk.dd);
    std::string tag = std::to_string(catalogueIndex);
    for (const std::string* field : {&catalogueName, &diskNumberText, &disk.dpath, &disk.dlabel, &disk.dname, &disk.dd}) {
        tag += sep;
        tag += *field;
    }
    return tag;
}

// The share of gfs::state().wListerInAction is taken on construction and kept until the flag goes
// or its owner releases it early, as browserE does.
WorkerFlag::WorkerFlag() : share(gfs::state().wListerInAction.hold()) {}

// Only `a` is lower-cased, so "Name" matches "name", but a lowerName of "NAME" never matches
// anything that holds letters. Unequal lengths fail at once.
bool sameName(const std::string& a, std::string_view lowerName) {
    if (a.size() != lowerName.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerName[i])
            return false;
    }
    return true;
}

RowPictures::RowPictures() : folder(iconFolder()), alias(iconAlias()), file(iconFile()) {}

void mapFields(RecordSet& set, std::span<const std::pair<int, std::string_view>> names,
               std::span<DatabaseField*> slots) {
    // Fields are numbered from 1, and every field is checked against every name, so if two result
    // columns match one name, the later column fills the slot.
    for (int p = 1; p <= set.FieldCount(); ++p) {
        DatabaseField& f = set.IdxField(p);
        for (const auto& [slot, name] : names)
            if (sameName(f.Name(), name))
                slots[static_cast<std::size_t>(slot)] = &f;
    }
}

} // namespace vx
