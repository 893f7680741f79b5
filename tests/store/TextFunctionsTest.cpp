// The store's text helpers and shared texts, as tables of the cases they must meet.
#include "platform/Localized.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vx;

namespace {

struct Case {
    std::string in;
    std::string out;
};

// killBadChars turns %, ' and " into the tokens ::/PE/::, ::/AP/:: and ::/UV/::, and getBadChars
// turns them back.
TEST(TextFunctions, StoredTextEscapingAndItsReverse) {
    const std::vector<Case> cases = {
        {"100%", "100::/PE/::"},
        {"'", "::/AP/::"},
        {"\"", "::/UV/::"},
        {"it's \"50%\" off", "it::/AP/::s ::/UV/::50::/PE/::::/UV/:: off"},
        {"plain name.txt", "plain name.txt"},
        {"", ""},
        {"::/AP/::", "::/AP/::"},  // already escaped: unchanged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gfs::killBadChars(c.in), c.out) << c.in;
        // The round trip is checked only for inputs without "::/". For example, "::/AP/::" escapes
        // to itself, but getBadChars would turn it into "'".
        if (c.in.find("::/") == std::string::npos) {
            EXPECT_EQ(gfs::getBadChars(c.out), c.in) << c.in;
        }
    }
    // A token that was never escaped comes back as its character: not reversible.
    EXPECT_EQ(gfs::getBadChars("a::/PE/::b"), "a%b");
    // Tokens are matched exactly, not in other letter cases.
    EXPECT_EQ(gfs::getBadChars("::/ap/::"), "::/ap/::");
}

// Only exactly 1 takes the singular form; 0, -1, 11 and 21 all take the plural.
TEST(TextFunctions, CountsTakeTheSingularOnlyForOne) {
    const struct {
        std::int64_t count;
        std::string text;
    } cases[] = {{0, "0 lines"}, {1, "1 line"}, {2, "2 lines"}, {-1, "-1 lines"}, {11, "11 lines"},
                 {21, "21 lines"}, {1000001, "1000001 lines"}};
    for (const auto& c : cases)
        EXPECT_EQ(gfs::countedWord(c.count, "line", "lines"), c.text);
    EXPECT_EQ(gfs::countForm(1, "record belongs", "records belong"), "record belongs");
    // countForm takes fractions too: 1.5 is not 1, so it takes the plural.
    EXPECT_EQ(gfs::countForm(1.5, "record", "records"), "records");
    EXPECT_EQ(gfs::countForm(0, "record", "records"), "records");
}

TEST(TextFunctions, SizeTextAtEveryThreshold) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {1000, "1000 bytes"},
        {1001, "0.98 KB"},
        {1000000, "976.56 KB"},
        {1000001, "0.95 MB"},
        {1000000000, "953.67 MB"},
        {1000000001, "0.93 GB"},
        {5000000000000.0, "4656.61 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(gfs::sizeFormatModifier(bytes), text) << bytes;
}

// anotherkiller removes the upper-case SQL words and cuts the text at a semicolon. "SETTINGS"
// loses SET and keeps TINGS, and ";DROP TABLE paths" becomes empty.
TEST(TextFunctions, SearchTextCleaning) {
    const std::vector<Case> cases = {
        {"SETTINGS", "TINGS"},
        {"a;b", "a"},
        {";DROP TABLE paths", ""},
        {"DRDROPOP", ""},  // the second pass removes what the first one left
        {"x\"DROP\"y", "x\"\"y"},  // inside double quotes only: the apostrophe pass removes it
        {"\"'SET'\"", "\"'SET'\""},  // inside both kinds of quotes: survives
        {"INSERTDELETE name", " name"},
        {"holiday photos 2009", "holiday photos 2009"},
        {"Dropbox", "Dropbox"},  // lower and mixed case stay
        {"settings", "settings"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gfs::anotherkiller(c.in), c.out) << c.in;
    // As the search phrase uses it: after escaping, no quote is left to protect a word.
    EXPECT_EQ(gfs::anotherkiller(gfs::killBadChars("it's 'SET' x; DROP")), "it::/AP/::s ::/AP/::::/AP/:: x");
}

// Per the table, the date prefix is skipped when the name has three hyphen parts with a non-zero
// leading number ("3-4-5", "12 Photos-1-1"). A leading zero, a non-numeric start or only two parts
// gets "2009-05-12 " put in front.
TEST(TextFunctions, DateLabelOfANewListing) {
    const Date may12(DateParts{2009, 5, 12, 15, 30, 0});
    const std::vector<Case> cases = {
        {"Backup", "2009-05-12 Backup"},
        {"2009-05-12 Backup", "2009-05-12 Backup"},
        {"2009-05", "2009-05-12 2009-05"},
        {"Disk-1-2", "2009-05-12 Disk-1-2"},
        {"3-4-5", "3-4-5"},
        {"0-1-2", "2009-05-12 0-1-2"},
        {"12 Photos-1-1", "12 Photos-1-1"},
        {"", "2009-05-12 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gfs::datumdonazvu(c.in, may12), c.out) << c.in;
    // Without a date given it is today's.
    EXPECT_EQ(gfs::datumdonazvu("Backup"), Date().SQLDate() + " Backup");
}

TEST(TextFunctions, ErrorReportLinesEndInACarriageReturn) { EXPECT_EQ(gfs::platformNewLine(), "\r"); }

// An empty language file has no entries, so every text comes out as its English default.
TEST(SharedTexts, EnglishDefaultsAndLookupByKey) {
    const std::vector<std::pair<std::function<std::string()>, std::string>> texts = {
        {gfs::xt_founditems, "Found XXXXVTXXXX items"},
        {gfs::xt_searching, "Searching ..."},
        {gfs::dbsel_title, "Open database"},
        {gfs::dbsel_prompt, "Select database with the .vrx extension"},
        {gfs::buttcap_cancel, "Cancel"},
        {gfs::dbsave_prompt, "Select destination for new Vaultrix database"},
        {gfs::dbsave_title, "Create New Database"},
        {gfs::status_writephrasetosearch, "List disk/folder or write phrase to search"},
        {gfs::status_adddatabasetosearch, "Add some database to search"},
        {gfs::msg_dbcouldntopened, "Database couldn't be opened"},
        {gfs::ef_searchstring, "Enter search string"},
        {gfs::msg_destlocked, "Destination you've set is Locked and cannot be written"},
        {gfs::msg_destmissing, "Destination you've set doesn't exist and cannot be written"},
        {gfs::butt_stop, "Stop"},
        {gfs::butt_close, "Close"},
        {gfs::butt_next, "Next"},
        {gfs::txt_finished, "Finished"},
        {gfs::txt_records, "records"},
        {gfs::txt_noproblem, "no problem"},
        {gfs::txt_usercanceled, "User canceled"},
        {gfs::txt_z_xofy, "of"},
    };
    vxtest::TempDir dir;
    vxtest::writeFile(dir / "empty.txt", "");
    setLanguageFile((dir / "empty.txt").string());
    for (const auto& [text, english] : texts)
        EXPECT_EQ(text(), english);

    // Looked up at every use, under "gfs." + the name.
    vxtest::writeFile(dir / "xx.txt", "gfs.xt_founditems = XXXXVTXXXX gefunden\ngfs.txt_z_xofy = von\n");
    setLanguageFile((dir / "xx.txt").string());
    EXPECT_EQ(gfs::xt_founditems(), "XXXXVTXXXX gefunden");
    EXPECT_EQ(gfs::txt_z_xofy(), "von");
    // butt_stop has no entry in this file, so it falls back to English.
    EXPECT_EQ(gfs::butt_stop(), "Stop");
    setLanguageFile("");
}

} // namespace
