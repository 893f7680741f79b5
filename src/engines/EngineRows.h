#pragma once
// Pieces of the rows the engines write into a tab's list, shared by the search pass,
// the desktop-search rows and the browse listing, and the texts the tab code reads back.

#include "platform/BusyFlag.h"
#include "platform/Date.h"
#include "platform/Picture.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vx {

class DatabaseField;
class ListBox;
class RecordSet;

// Holds a share of the worker-busy flag for a search or browse run and lets it go however
// the run ends.
struct WorkerFlag {
    WorkerFlag();
    BusyFlag::Share share;
};

// The pictures of a row's item type (1 a folder, 2 a link, else a file), fetched once
// per pass.
struct RowPictures {
    RowPictures();
    PicturePtr folder, alias, file;
    const PicturePtr& of(std::int64_t itype) const { return itype == 1 ? folder : itype == 2 ? alias : file; }
};

// A catalogue column name against a lower-case one, ignoring ASCII letter case.
bool sameName(const std::string& a, std::string_view lowerName);

// The columns a pass reads from a result, by their lower-case names (ASCII case of the
// result's names ignored): `slots` at each slot of `names` gets the field of its column,
// and stays null when the result lacks it.
void mapFields(RecordSet& set, std::span<const std::pair<int, std::string_view>> names,
               std::span<DatabaseField*> slots);

// A stored name "shown::/::file-system name" split at its first "::/::": the shown
// part, and the file-system part up to a second "::/::" (empty when there is none).
struct SplitName {
    std::string shown;
    std::string fileSystem;
};
SplitName splitStoredName(std::string_view unescapedName);
// The same as views into `unescapedName`.
struct SplitNameView {
    std::string_view shown;
    std::string_view fileSystem;
};
SplitNameView splitStoredNameView(std::string_view unescapedName);

// The list form of a catalogue date: short date, one blank, long time. `scratch` is
// the formatting date value a pass keeps.
std::string listDateText(Date& scratch, double totalSeconds);
// The same written into `text`, with no allocation; a view of it.
std::string_view listDateText(Date& scratch, double totalSeconds, Date::TextBuffer& text);
// The Changed and Created columns' form of a stored date: empty for 0, which the lister
// stores where the file system keeps no birth time or the item's attributes could not
// be read (the stored value stays 0), else the list form.
std::string_view storedDateText(Date& scratch, double totalSeconds, Date::TextBuffer& text);

// A stored name (or a name phrase's literal text) as the user sees it, for matching the
// one with the other: the escape codes turned back into their characters, as
// gfs::getBadChars does, so that a phrase never matches inside an escape code. With
// `anyLetterCase` the codes are taken in either letter case, as lower() of the column
// gives them. `text` itself when it holds no code, else the result kept in `scratch`.
std::string_view shownNameForMatch(std::string_view text, std::string& scratch, bool anyLetterCase);

// A number in the hidden-value form "-0" (rounded, no grouping).
std::string wholeNumberText(double value);

// The size, changed and created cells of one row, as the search and the browse lists
// show them: the size text and the dates' list forms, each with its "-0" hidden value
// that the list sorts by. The columns differ between the two lists; a null field (a
// catalogue made without that column) leaves its cell empty. `scratch` and `text` are
// the pass's own, so that a row costs no date object and no text buffer.
struct SizeDateCells {
    int size, changed, created;
};
void setSizeAndDateCells(ListBox& list, int row, SizeDateCells columns, DatabaseField* size, DatabaseField* changed,
                         DatabaseField* created, Date& scratch, Date::TextBuffer& text);

// The disk a search hit lies on, as read from the catalogue's `disks` table.
struct DiskRecord {
    std::string dtype;
    std::string dname;
    std::string dlabel;
    std::string dpath;
    std::string dd;
};

// The separator of a location tag for the divider `dd`: "::/x" + dd + "x/::".
std::string locationTagSeparator(std::string_view dd);
// The seven fields of a hit's location tag joined by that separator.
std::string locationTag(std::size_t catalogueIndex, const std::string& catalogueName,
                        const std::string& diskNumberText, const DiskRecord& disk);

// The row of every folder listing.
inline constexpr const char* kParentRowText = "..:<--";

} // namespace vx
