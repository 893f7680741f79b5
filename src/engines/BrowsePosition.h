#pragma once
// Where a browse tab is: the catalogue it browses, the root of the disk it is in, and
// the path below that root (stored text, escaped as the catalogue keeps it). The tab
// keeps it as one text, "catalogue<::1::>root<::2::>path" (tablistbox::listedPath), which
// a record deletion compares whole with the tab's position when it ends; this type is
// the one place that writes that text and the one place that reads it.
//
// The levels: the list of catalogues has every part empty; a catalogue's disk list has
// the catalogue alone; a disk's root folder has no path.
//
// The text has no escape of its own. Reading takes the catalogue up to the first
// "<::1::>", the root up to the first "<::2::>" after that, and the path is all the rest,
// so a path comes back whole whatever its names hold, and so does a root that holds no
// "<::2::>"; a catalogue name holding "<::1::>" or a root holding "<::2::>" is cut
// differently, though writing the parts read gives the same text again. A text without
// "<::1::>" is a catalogue alone; one without "<::2::>" after it has no path.

#include <string>
#include <string_view>

namespace vx {

struct BrowsePosition {
    // Parts left out of a braced list are empty: {} the catalogue list, {name} its disks.
    std::string catalogue{};  // the catalogue file's name
    std::string root{};       // the disk's root path, as its disk row gives it
    std::string path{};       // the folder below the root, ending in the disk's divider

    // The position a tab's text holds.
    static BrowsePosition parse(std::string_view text);
    // The text a tab keeps.
    std::string text() const;

    // A catalogue's disk list, or the list of catalogues: no disk entered.
    bool atDiskList() const { return root.empty() && path.empty(); }

    bool operator==(const BrowsePosition&) const = default;
};

} // namespace vx
