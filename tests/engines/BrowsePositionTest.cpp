// The browse position's text: the exact form a tab keeps, the parts that come back from
// it, and what odd texts read as.
#include "engines/BrowsePosition.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vx {
// Failures show the parts, not the object's bytes.
void PrintTo(const BrowsePosition& at, std::ostream* out) {
    *out << "{\"" << at.catalogue << "\", \"" << at.root << "\", \"" << at.path << "\"}";
}
} // namespace vx

namespace {

using vx::BrowsePosition;

// text() writes the catalogue, "<::1::>", the root, "<::2::>" and the path in that order. Both
// markers are written even when parts are empty, so the catalogue list is just "<::1::><::2::>".
TEST(BrowsePosition, EachLevelWritesTheTabsTextAndReadsBackItsParts) {
    struct Case {
        std::string what;
        BrowsePosition at;
        std::string text;
    };
    // No part is reshaped on the way out. Escape codes such as "::/AP/::" stay as stored, and a
    // path of three spaces stays three spaces rather than reading as no path.
    const std::vector<Case> cases = {
        {"the list of catalogues", {}, "<::1::><::2::>"},
        {"a catalogue's disks", {"C.vrx"}, "C.vrx<::1::><::2::>"},
        {"a disk's root", {"C.vrx", "/home/joe/"}, "C.vrx<::1::>/home/joe/<::2::>"},
        {"a folder of a \":\" disk", {"D.vrx", "Archive:", "Photos:Summer:"},
         "D.vrx<::1::>Archive:<::2::>Photos:Summer:"},
        {"a folder of a backslash disk", {"D.vrx", "C:\\", "data\\2009\\"}, "D.vrx<::1::>C:\\<::2::>data\\2009\\"},
        {"escape codes kept as stored", {"D.vrx", "/r/", "it::/AP/::s/50::/PE/::/"},
         "D.vrx<::1::>/r/<::2::>it::/AP/::s/50::/PE/::/"},
        {"a blank path", {"D.vrx", "/r/", "   "}, "D.vrx<::1::>/r/<::2::>   "},
    };
    // Each case is checked both ways, so the written form and the parts it reads back as can't
    // drift apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.at.text(), c.text);
        EXPECT_EQ(BrowsePosition::parse(c.text), c.at);
    }
}

// Only parse(text()) is checked here, because these parts hold markers or their pieces. A
// catalogue holding "<::1::>" is left out: it can't come back whole, and it sits with the odd
// texts below.
TEST(BrowsePosition, PartsHoldingTheMarkersOrTheirCharactersComeBackAsTheyWent) {
    struct Case {
        std::string what;
        BrowsePosition at;
    };
    const std::vector<Case> cases = {
        {"the markers' characters", {"<::1:: >.vrx", "/<::2/:>/", "::2::>/1::>/"}},
        // A part's end and the marker after it never read as an earlier marker.
        {"a marker's head at a part's end", {"x<::1::", "<::2::", ":>"}},
        {"a root holding the first marker", {"C.vrx", "/m<::1::>/", "a/"}},
        {"a path holding both markers", {"C.vrx", "/r/", "a<::2::>b/<::1::>c/<::2::>"}},
        {"a catalogue holding the second marker", {"a<::2::>.vrx", "/r/", "x/"}},
        {"no catalogue", {"", "/r/", "x/"}},
        {"no root", {"C.vrx", "", "x/"}},
        {"a path alone", {"", "", "x/"}},
        {"UTF-8 names", {"\xC3\x84.vrx", "/h\xC3\xB6me/", "\xE2\x82\xAC/"}},
    };
    // For "x<::1::" plus the written "<::1::>", the first full "<::1::>" is the written one, so
    // the catalogue comes back as "x<::1::".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BrowsePosition::parse(c.at.text()), c.at);
    }
}

// parse cuts at the first "<::1::>", then at the first "<::2::>" after it. With no "<::1::>", the
// whole text is the catalogue. With no "<::2::>" after it, the rest is the root. So
// "A<::2::>B<::1::>C" reads as catalogue "A<::2::>B", root "C".
TEST(BrowsePosition, OddTextsReadAsTheirFirstMarkersCutThem) {
    struct Case {
        std::string what;
        std::string text;
        BrowsePosition at;
    };
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"no marker", "no markers", {"no markers"}},
        {"only the second marker", "A<::2::>B", {"A<::2::>B"}},
        {"no second marker", "A<::1::>B", {"A", "B"}},
        {"the markers in reverse order", "A<::2::>B<::1::>C", {"A<::2::>B", "C"}},
        {"a damaged marker", "A<::1:><::2::>", {"A<::1:><::2::>"}},
        {"a second first marker", "A<::1::>B<::1::>X<::2::>C", {"A", "B<::1::>X", "C"}},
        {"a second second marker", "A<::1::>B<::2::>C<::2::>D", {"A", "B", "C<::2::>D"}},
        // The one text the form cannot tell apart: the path still comes back whole.
        {"a catalogue holding the first marker", "a<::1::>b.vrx<::1::>/r/<::2::>x/", {"a", "b.vrx<::1::>/r/", "x/"}},
        {"a root holding the second marker", "C.vrx<::1::>/a<::2::>b/<::2::>x/", {"C.vrx", "/a", "b/<::2::>x/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BrowsePosition at = BrowsePosition::parse(c.text);
        EXPECT_EQ(at, c.at);
        // Written again, a text holding both markers is what it was.
        const std::size_t first = c.text.find("<::1::>");
        if (first != std::string::npos && c.text.find("<::2::>", first) != std::string::npos) {
            EXPECT_EQ(at.text(), c.text);
        }
    }
}

// atDiskList is true only when both root and path are empty, whatever the catalogue. So " " as a
// root gives false, and so does a stray "<::1::>" left in the path.
TEST(BrowsePosition, TheDiskListLevelHasNeitherRootNorPath) {
    struct Case {
        std::string text;
        bool atDiskList;
    };
    const std::vector<Case> cases = {
        {"<::1::><::2::>", true},         {"C.vrx<::1::><::2::>", true},  {"C.vrx<::1::>/r/<::2::>", false},
        {"C.vrx<::1::><::2::>x/", false}, {"C.vrx<::1::> <::2::>", false}, {"C.vrx<::1::><::2::><::1::>", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowsePosition::parse(c.text).atDiskList(), c.atDiskList) << c.text;
}

} // namespace
