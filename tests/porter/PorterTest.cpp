// Export and import: a fixture catalogue against golden XML and TXT bytes, the round
// trip into a new catalogue, imports into catalogues that already hold disks or lack
// columns, the old format, bad input, stopping, and the window's user steps.

#include "app/App.h"
#include "app/ToolWindows.h"
#include "platform/Beep.h"
#include "platform/BusyWait.h"
#include "platform/Control_p.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/FileItem.h"
#include "platform/Keyboard.h"
#include "platform/Memory.h"
#include "platform/SqlDatabase.h"
#include "platform/Thread.h"
#include "platform/Timer.h"
#include "platform/WindowAccessor.h"
#include "porter/InterchangeFile.h"
#include "porter/Xporter.h"
#include "porter/imPorter.h"
#include "porter/porterProgrW.h"
#include "store/BrowseIndex.h"
#include "store/CatalogueWriter.h"
#include "store/TextFunctions.h"
#include "store/CatalogueFile.h"
#include "store/gfs.h"
#include "support/ListingPrograms.h"
#include "support/TestSupport.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vx::SqlValue;
using Row = std::vector<SqlValue>;

// ---- the fixture catalogue ------------------------------------------------------------

const std::vector<Row> kDisks = {
    {std::int64_t{1}, std::string("Bob's disk"), std::string("2026-01-01 Bob's disk"), std::int64_t{2},
     std::string("/"), std::string("/media/Bob's disk/")},
    {std::int64_t{3}, std::string("A & B <c> \"50%\""), std::string("label"), std::int64_t{1}, std::string("/"),
     std::string("/home/u/A & B <c>/")},
};

Row pathRow(std::string ppath, std::string name, int itype, int disk, double size, double dcr, double dmd, int vis,
            std::string mt, std::string mc) {
    return {std::move(ppath), std::move(name), std::int64_t{itype}, std::int64_t{disk}, size, dcr, dmd,
            std::int64_t{vis}, std::move(mt), std::move(mc)};
}

const std::vector<Row> kPaths = {
    pathRow("/media/Bob::/AP/::s disk/", "it::/AP/::s.txt", 0, 1, 1048576, 3700000000, 3712345678, 1, "TEXT", "ttxt"),
    pathRow("/media/Bob::/AP/::s disk/", "A & B <c>", 1, 1, 0, 0, 3600000000, 1, " ", " "),
    pathRow("/media/Bob::/AP/::s disk/", "line\rbreak\nhere", 0, 1, 12, 3600000001, 3600000002, 0, " ", " "),
    pathRow("/home/u/A & B <c>/", "shown::/::stored", 0, 3, 5, 1, 2, 1, " ", " "),
    pathRow("/home/u/A & B <c>/", "::/::", 0, 3, 0, 0, 0, 1, " ", " "),
    pathRow("/home/u/A & B <c>/", "na\xC3\xAFve <database version=::/UV/::1::/UV/::> disk=::/UV/::9 ::/PE/::", 2, 3, 7,
            8, 9, 1, "slnk", "rhap"),
};

const std::vector<std::string> kGoldenXml = {
    R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?>)",
    "",
    "",
    "",
    R"(<database version="2">)",
    "",
    "",
    "",
    "\t<disks>",
    "",
    R"(		<drecord disk="1" dname="Bob::/AP/::s disk" dtype="2" dd="/" dpath="/media/Bob::/AP/::s disk/"/>)",
    "",
    R"(		<drecord disk="3" dname="A & B <c> ::/UV/::50::/PE/::::/UV/::" dtype="1" dd="/" dpath="/home/u/A & B <c>/"/>)",
    "",
    "\t</disks>",
    "",
    "\t",
    "",
    "\t<paths>",
    R"(		<record ppath="/media/Bob::/AP/::s disk/" name="it::/AP/::s.txt" itype="0" disk="1" size="1048576" dcr="3700000000" dmd="3712345678" vis="1" mt="TEXT" mc="ttxt"/>)",
    R"(		<record ppath="/media/Bob::/AP/::s disk/" name="A & B <c>" itype="1" disk="1" size="0" dcr="0" dmd="3600000000" vis="1" mt=" " mc=" "/>)",
    R"(		<record ppath="/media/Bob::/AP/::s disk/" name="linebreakhere" itype="0" disk="1" size="12" dcr="3600000001" dmd="3600000002" vis="0" mt=" " mc=" "/>)",
    R"(		<record ppath="/home/u/A & B <c>/" name="shown::/::stored" itype="0" disk="3" size="5" dcr="1" dmd="2" vis="1" mt=" " mc=" "/>)",
    R"(		<record ppath="/home/u/A & B <c>/" name="::/::" itype="0" disk="3" size="0" dcr="0" dmd="0" vis="1" mt=" " mc=" "/>)",
    "\t\t<record ppath=\"/home/u/A & B <c>/\" name=\"na\xC3\xAFve <database version=::/UV/::1::/UV/::> "
    "disk=::/UV/::9 ::/PE/::\" itype=\"2\" disk=\"3\" size=\"7\" dcr=\"8\" dmd=\"9\" vis=\"1\" mt=\"slnk\" mc=\"rhap\"/>",
    "",
    "\t</paths>",
    "",
    "\t",
    "",
    "</database>",
};

const std::vector<std::string> kGoldenTxt = {
    "/media/Bob::/AP/::s disk/\tit::/AP/::s.txt\t0\t1\t1048576\t3700000000\t3712345678\t1\tTEXT\tttxt",
    "/media/Bob::/AP/::s disk/\tA & B <c>\t1\t1\t0\t0\t3600000000\t1\t \t ",
    "/media/Bob::/AP/::s disk/\tlinebreakhere\t0\t1\t12\t3600000001\t3600000002\t0\t \t ",
    "/home/u/A & B <c>/\tshown\t0\t3\t5\t1\t2\t1\t \t ",
    "/home/u/A & B <c>/\t\t0\t3\t0\t0\t0\t1\t \t ",
    "/home/u/A & B <c>/\tna\xC3\xAFve <database version=::/UV/::1::/UV/::> disk=::/UV/::9 ::/PE/::\t2\t3\t7\t8\t9\t1\tslnk\trhap",
};

// Catalogues another program has changed: the schema rewritten as it could be with the
// schema unlocked, giving tables that this program's connections cannot read.
void rewriteSchema(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string all = "PRAGMA writable_schema=ON; " + sql;
    EXPECT_EQ(sqlite3_exec(db, all.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}
const std::string kLoadsExtension = "load_extension('/nowhere/x.so')";
std::string virtualTable(const std::string& name) {
    return "INSERT INTO sqlite_master VALUES('table','" + name + "','" + name + "',0,'CREATE VIRTUAL TABLE " + name +
           " USING nosuchmodule(a)')";
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

class PorterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        application = vxtest::startApplication();
        vx::installPorterWindow();
    }

    void TearDown() override {
        if (auto w = vx::existingInstance<class vx::porterProgrW>()) {
            if (w->xp)
                w->xp->stopper = true;
            if (w->ip)
                w->ip->stopper = true;
            waitFor([&] { return !w->threadRunning(); });
            if (!w->isClosed())
                w->close();
        }
        waitFor([] { return vx::liveThreadCount() == 0; });
        vx::PorterProgrWSeam::install({});
        vxtest::stopApplication(application);
    }

    static bool waitFor(const std::function<bool()>& done) { return vxtest::waitFor(done); }

    // A new catalogue in the test folder, opened for searching.
    vx::FileItem catalogue(const std::string& name, bool allColumns = true) {
        return vxtest::newCatalogue(dir / name, allColumns);
    }

    vx::FileItem fixture(const std::string& name = "Fixture.vrx") {
        vx::FileItem cat = catalogue(name);
        vx::SqlDatabase db;
        db.DatabaseFile(cat);
        EXPECT_TRUE(db.Connect());
        for (const Row& r : kDisks)
            EXPECT_TRUE(db.SQLExecute("INSERT INTO disks VALUES (?,?,?,?,?,?)", r));
        for (const Row& r : kPaths)
            EXPECT_TRUE(db.SQLExecute("INSERT INTO paths VALUES (?,?,?,?,?,?,?,?,?,?)", r));
        db.Close();
        return cat;
    }

    static vx::FileItem item(const fs::path& p) { return *vx::FileItem::forPath(p.string()); }

    static std::vector<Row> rows(const vx::FileItem& cat, const std::string& sql) {
        vx::SqlDatabase db;
        db.DatabaseFile(cat);
        EXPECT_TRUE(db.Connect());
        std::vector<Row> out;
        auto rs = db.SQLSelect(sql);
        EXPECT_TRUE(rs) << db.ErrorMessage();
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            Row r;
            for (int i = 1; i <= rs->FieldCount(); ++i)
                r.push_back(rs->IdxField(i).Value());
            out.push_back(std::move(r));
        }
        return out;
    }

    static std::int64_t count(const vx::FileItem& cat, const std::string& table) {
        return static_cast<std::int64_t>(rows(cat, "SELECT * FROM " + table).size());
    }

    // Runs an export thread (no window) to its end.
    std::shared_ptr<vx::Xporter> exportTo(const vx::FileItem& cat, const fs::path& out, bool xml) {
        auto xp = std::make_shared<vx::Xporter>();
        xp->piXdatabase = cat;
        xp->outputFile = item(out);
        xp->toXML = xml;
        xp->sumNo = 6;
        xp->Run();
        EXPECT_TRUE(waitFor([&] { return !xp->running(); }));
        EXPECT_FALSE(application->dbaction);
        return xp;
    }

    std::shared_ptr<vx::imPorter> importInto(const vx::FileItem& cat, const fs::path& in) {
        auto ip = std::make_shared<vx::imPorter>();
        ip->piXdatabase = cat;
        ip->inputFile = item(in);
        ip->Run();
        EXPECT_TRUE(waitFor([&] { return !ip->running(); }));
        EXPECT_FALSE(application->dbaction);
        return ip;
    }

    static std::vector<std::string> messages() { return vxtest::messageTexts(); }
    // After an export that only prepares a file: what it told (the fixture's name with
    // line breaks) is not what the test looks at.
    static void forgetMessages() {
        vx::DialogScript::start();
        vx::resetBeepCount();
    }

    vxtest::TempDir dir;
    std::unique_ptr<vx::app> application;
};

// ---- the files -----------------------------------------------------------------------------

TEST_F(PorterTest, ExportWritesTheGoldenXmlAndTxtBytes) {
    const vx::FileItem cat = fixture();
    for (const bool xml : {true, false}) {
        SCOPED_TRACE(xml ? "XML" : "TXT");
        const fs::path out = dir / (xml ? "out.xml" : "out.txt");
        auto xp = exportTo(cat, out, xml);
        EXPECT_TRUE(xp->completed);
        EXPECT_EQ(xp->rowCount, 6);
        EXPECT_EQ(vxtest::readFile(out), joinLines(xml ? kGoldenXml : kGoldenTxt));
    }
}

// The file cannot carry line breaks: the values that lost one are counted and told once,
// at the end, in both formats (TXT carries no disks and only the shown part of a name).
TEST_F(PorterTest, ExportTellsOnceHowManyValuesLostALineBreak) {
    struct Case {
        const char* label;
        std::string dname, ppath, name;
        std::string xmlMessage, txtMessage;  // none when empty
    };
    const std::string one = "1 value held line breaks, which the file leaves out";
    const std::vector<Case> cases = {
        {"none", "Disk", "/a/", "plain.txt", "", ""},
        {"one value, several breaks", "Disk", "/a/", "new\r\nline\n.txt", one, one},
        {"in the disk, the path and the name", "Di\nsk", "/a\r/", "n\n", "3 values held line breaks, which the file leaves out",
         "2 values held line breaks, which the file leaves out"},
        {"in the hidden part of a name", "Disk", "/a/", "shown::/::hid\nden", one, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const vx::FileItem cat = catalogue("lb" + std::to_string(n++) + ".vrx");
        {
            vx::SqlDatabase db;
            db.DatabaseFile(cat);
            ASSERT_TRUE(db.Connect());
            ASSERT_TRUE(db.SQLExecute("INSERT INTO disks VALUES (1, ?, ' ', 2, '/', '/')", {c.dname}));
            ASSERT_TRUE(db.SQLExecute("INSERT INTO paths VALUES (?, ?, 0, 1, 0, 0, 0, 1, ' ', ' ')", {c.ppath, c.name}));
            ASSERT_TRUE(db.SQLExecute("INSERT INTO paths VALUES ('/a/', 'other', 0, 1, 0, 0, 0, 1, ' ', ' ')"));
        }
        for (const bool xml : {true, false}) {
            SCOPED_TRACE(xml ? "XML" : "TXT");
            forgetMessages();
            auto xp = exportTo(cat, dir / "lb.out", xml);
            EXPECT_TRUE(xp->completed);
            const std::string& want = xml ? c.xmlMessage : c.txtMessage;
            EXPECT_EQ(messages(), want.empty() ? std::vector<std::string>{} : std::vector<std::string>{want});
            EXPECT_EQ(vx::beepCount(), want.empty() ? 0 : 1);
            EXPECT_EQ(vxtest::readFile(dir / "lb.out").find_first_of("\r"), std::string::npos);
        }
    }
}

TEST_F(PorterTest, EmptyCatalogueAndMissingColumnsKeepTheFixedShape) {
    // No rows: only the fixed lines. No optional columns: empty values, ten fields.
    const vx::FileItem empty = catalogue("Empty.vrx");
    exportTo(empty, dir / "e.xml", true);
    std::vector<std::string> fixed = kGoldenXml;
    fixed.erase(fixed.begin() + 19, fixed.begin() + 25);
    fixed.erase(fixed.begin() + 9, fixed.begin() + 13);
    EXPECT_EQ(vxtest::readFile(dir / "e.xml"), joinLines(fixed));

    const vx::FileItem bare = catalogue("Bare.vrx", false);
    vx::SqlDatabase db;
    db.DatabaseFile(bare);
    ASSERT_TRUE(db.Connect());
    ASSERT_TRUE(db.SQLExecute("INSERT INTO paths VALUES ('/a/', 'b', 0, 1)"));
    db.Close();
    exportTo(bare, dir / "b.txt", false);
    EXPECT_EQ(vxtest::readFile(dir / "b.txt"), "/a/\tb\t0\t1\t\t\t\t\t\t\n");
    exportTo(bare, dir / "b.xml", true);
    EXPECT_NE(vxtest::readFile(dir / "b.xml")
                  .find(R"(<record ppath="/a/" name="b" itype="0" disk="1" size="" dcr="" dmd="" vis="" mt="" mc=""/>)"),
              std::string::npos);
}

TEST_F(PorterTest, ExportedFileImportedIntoANewCatalogueGivesTheFixtureBack) {
    const vx::FileItem cat = fixture();
    exportTo(cat, dir / "f.xml", true);
    forgetMessages();
    const vx::FileItem fresh = catalogue("Fresh.vrx");
    auto ip = importInto(fresh, dir / "f.xml");
    EXPECT_TRUE(ip->completed);
    EXPECT_EQ(ip->rowCount, 8);
    // A name holding "<database" switches nothing: no message at all.
    EXPECT_TRUE(messages().empty());

    // Every value comes back but the line ends the file cannot carry.
    std::vector<Row> wantPaths = kPaths;
    wantPaths[2][1] = std::string("linebreakhere");
    EXPECT_EQ(rows(fresh, "SELECT * FROM paths ORDER BY rowid"), wantPaths);
    const std::string disks = "SELECT disk, dname, dtype, dd, dpath FROM disks ORDER BY rowid";
    EXPECT_EQ(rows(fresh, disks), rows(cat, disks));
    // The label, which the file does not carry, is the disk's name.
    EXPECT_EQ(rows(fresh, "SELECT dlabel FROM disks ORDER BY rowid"), rows(cat, "SELECT dname FROM disks ORDER BY rowid"));
    // The catalogue is back in its usual journal, its write-ahead log gone.
    EXPECT_EQ(rows(fresh, "PRAGMA journal_mode"), (std::vector<Row>{{std::string("delete")}}));
    EXPECT_FALSE(fs::exists(fresh.NativePath() + "-wal"));
}

// A catalogue left in the write-ahead log whose browse index keeps a connection to it:
// the import still takes it back to the usual journal.
TEST_F(PorterTest, ImportTakesABrowsedCatalogueOutOfWalMode) {
    const vx::FileItem cat = fixture();
    exportTo(cat, dir / "f.xml", true);
    const vx::FileItem target = catalogue("Browsed.vrx");
    {
        vx::SqlDatabase db;
        db.DatabaseFile(target);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute("PRAGMA journal_mode=WAL"));
    }
    ASSERT_TRUE(vxtest::waitFor(
        [&] { return application->browseIndexes().ready(target.NativePath()) != nullptr; }, 10));
    EXPECT_TRUE(importInto(target, dir / "f.xml")->completed);
    EXPECT_EQ(rows(target, "PRAGMA journal_mode"), (std::vector<Row>{{std::string("delete")}}));
    EXPECT_FALSE(fs::exists(target.NativePath() + "-wal"));
}

TEST_F(PorterTest, ImportIntoACatalogueWithDisksGivesFreshNumbersAndMapsRecords) {
    const vx::FileItem cat = fixture();
    exportTo(cat, dir / "f.xml", true);
    importInto(cat, dir / "f.xml");
    importInto(cat, dir / "f.xml");
    EXPECT_EQ(rows(cat, "SELECT disk, dname FROM disks ORDER BY rowid"),
              (std::vector<Row>{{std::int64_t{1}, std::string("Bob's disk")},
                                {std::int64_t{3}, std::string("A & B <c> \"50%\"")},
                                {std::int64_t{4}, std::string("Bob's disk")},
                                {std::int64_t{5}, std::string("A & B <c> \"50%\"")},
                                {std::int64_t{6}, std::string("Bob's disk")},
                                {std::int64_t{7}, std::string("A & B <c> \"50%\"")}}));
    // Each copy's records follow their own disk.
    EXPECT_EQ(rows(cat, "SELECT disk, COUNT(*) FROM paths GROUP BY disk ORDER BY disk"),
              (std::vector<Row>{{std::int64_t{1}, std::int64_t{3}},
                                {std::int64_t{3}, std::int64_t{3}},
                                {std::int64_t{4}, std::int64_t{3}},
                                {std::int64_t{5}, std::int64_t{3}},
                                {std::int64_t{6}, std::int64_t{3}},
                                {std::int64_t{7}, std::int64_t{3}}}));
}

// Every record the import stores lies on a disk row of the catalogue: records stay with
// their disk wherever its line stands in the file, and the records of a disk the file
// lacks get a disk of their own, which the warning tells. A listing afterwards takes a
// number that none of them has.
TEST_F(PorterTest, EveryImportedRecordLiesOnItsOwnDiskWhereverItsLineStands) {
    auto disk = [](int number, const std::string& name) {
        return "\t\t<drecord disk=\"" + std::to_string(number) + "\" dname=\"" + name + "\" dtype=\"1\" dd=\"/\" dpath=\"/" +
               name + "/\"/>\n";
    };
    auto rec = [](int number, const std::string& name) {
        return "\t\t<record ppath=\"/" + name + "/\" name=\"r\" itype=\"0\" disk=\"" + std::to_string(number) +
               "\" size=\"1\" dcr=\"2\" dmd=\"3\" vis=\"1\" mt=\"T\" mc=\"x\"/>\n";
    };
    const std::string head = "<database version=\"2\">\n", tail = "</database>\n";
    const std::string missing7 = vx::gfs::replaceAll(vx::imPorter::txt_missingdisk(), "XXXNUMBERXXX", "7");
    auto diskRow = [](std::int64_t number, const std::string& name, const std::string& dpath) {
        return Row{number, name, dpath};
    };
    auto pathRow = [](const std::string& ppath, std::int64_t number) { return Row{ppath, number}; };
    struct Case {
        const char* label;
        bool hadDisks;  // the catalogue holds disk 1 "earlier" with one record
        std::string file;
        std::vector<Row> disks;  // disk, dname, dpath after the import, the earlier one left out
        std::vector<Row> paths;  // ppath, disk likewise
        std::string message;     // none when empty
    };
    const std::vector<Case> cases = {
        {"records before their disk's line, into a catalogue with disks", true,
         head + rec(1, "A") + rec(1, "A") + disk(1, "A") + disk(2, "B") + rec(2, "B") + tail,
         {diskRow(2, "A", "/A/"), diskRow(3, "B", "/B/")},
         {pathRow("/A/", 2), pathRow("/A/", 2), pathRow("/B/", 3)},
         ""},
        {"records before their disk's line, into an empty catalogue", false,
         head + rec(2, "B") + disk(1, "A") + rec(1, "A") + disk(2, "B") + tail,
         {diskRow(2, "B", "/B/"), diskRow(1, "A", "/A/")},
         {pathRow("/B/", 2), pathRow("/A/", 1)},
         ""},
        {"records of a disk the file lacks, into a catalogue with disks", true,
         head + disk(1, "A") + rec(1, "A") + rec(7, "G") + rec(7, "G") + tail,
         {diskRow(2, "A", "/A/"), diskRow(3, missing7, "/G/")},
         {pathRow("/A/", 2), pathRow("/G/", 3), pathRow("/G/", 3)},
         "2 records belong to no disk of the file: each of their disk numbers was given a disk of its own"},
        {"records of a disk the file lacks, into an empty catalogue", false,
         head + disk(1, "A") + rec(7, "G") + rec(1, "A") + tail,
         {diskRow(7, missing7, "/G/"), diskRow(1, "A", "/A/")},
         {pathRow("/G/", 7), pathRow("/A/", 1)},
         "1 record belongs to no disk of the file: its disk number was given a disk of its own"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        forgetMessages();
        const fs::path file = dir / ("order" + std::to_string(n) + ".xml");
        vxtest::writeFile(file, c.file);
        const vx::FileItem cat = catalogue("order" + std::to_string(n++) + ".vrx");
        if (c.hadDisks) {
            vx::SqlDatabase db;
            db.DatabaseFile(cat);
            ASSERT_TRUE(db.Connect());
            ASSERT_TRUE(db.SQLExecute("INSERT INTO disks (disk, dname, dpath) VALUES (1, 'earlier', '/earlier/')"));
            ASSERT_TRUE(db.SQLExecute("INSERT INTO paths (ppath, name, itype, disk) VALUES ('/earlier/', 'e', 0, 1)"));
        }
        auto ip = importInto(cat, file);
        EXPECT_TRUE(ip->completed);
        const std::string earlier = c.hadDisks ? " WHERE dname <> 'earlier'" : "";
        EXPECT_EQ(rows(cat, "SELECT disk, dname, dpath FROM disks" + earlier + " ORDER BY rowid"), c.disks);
        EXPECT_EQ(rows(cat, "SELECT ppath, disk FROM paths WHERE ppath <> '/earlier/' ORDER BY rowid"), c.paths);
        EXPECT_EQ(messages(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        // A listing into the catalogue afterwards takes a number of its own.
        vx::SqlDatabase db;
        db.DatabaseFile(cat);
        ASSERT_TRUE(db.Connect());
        vx::BusyWait busy;
        vx::DatabaseRecord listed;
        listed.Column("dname", "listed");
        const std::optional<std::int64_t> number = vx::gfs::writeNewDisk(db, listed, busy, {});
        ASSERT_TRUE(number);
        EXPECT_EQ(rows(cat, "SELECT COUNT(*) FROM paths WHERE disk = " + std::to_string(*number)),
                  (std::vector<Row>{{std::int64_t{0}}}));
        EXPECT_EQ(rows(cat, "SELECT COUNT(*) FROM paths WHERE disk NOT IN (SELECT disk FROM disks)"),
                  (std::vector<Row>{{std::int64_t{0}}}));
    }
}

// An import that is stopped or that the catalogue refuses keeps the records it stored and
// no disk row it made without a record, at every commit as at its end (a kill at any
// moment leaves what was committed last), and what it tells counts the rows the catalogue
// holds. A file read to its end keeps its own disks that hold nothing. The file carries
// its disk lines first: disks 1 to 4 and a second line with number 2, then two records
// each on disks 1 to 3.
TEST_F(PorterTest, AStoppedOrRefusedImportLeavesNoDiskWithoutRecords) {
    std::string xml = "<database version=\"2\">\n";
    for (int k = 1; k <= 4; ++k)
        xml += "\t\t<drecord disk=\"" + std::to_string(k) + "\" dname=\"d" + std::to_string(k) +
               "\" dtype=\"1\" dd=\"/\" dpath=\"/d" + std::to_string(k) + "/\"/>\n";
    xml += "\t\t<drecord disk=\"2\" dname=\"again\" dtype=\"1\" dd=\"/\" dpath=\"/again/\"/>\n";
    for (int k = 1; k <= 3; ++k)
        for (const char* r : {"a", "b"})
            xml += "\t\t<record ppath=\"/d" + std::to_string(k) + "/\" name=\"r" + std::to_string(k) + r +
                   "\" itype=\"0\" disk=\"" + std::to_string(k) +
                   "\" size=\"1\" dcr=\"2\" dmd=\"3\" vis=\"1\" mt=\" \" mc=\" \"/>\n";
    xml += "</database>\n";
    vxtest::writeFile(dir / "lines.xml", xml);

    const std::string refusal = "Error accessing selected database\r";
    auto refusing = [](const std::string& name, const std::string& table = "paths",
                       const std::string& column = "name") {
        return "CREATE TRIGGER refuse BEFORE INSERT ON " + table + " WHEN NEW." + column + " = '" + name +
               "' BEGIN SELECT RAISE(ABORT, 'no " + name + "'); END";
    };
    struct Case {
        const char* label;
        std::string setup;   // run on the catalogue first
        int stopAt;          // the import is asked to stop as it stores this row of stopOn (0: never)
        std::string stopOn;
        std::vector<std::string> disks;  // dname of each disk row afterwards, in rowid order
        std::int64_t records;
        std::string message;  // the one message box; none when empty
        int busyDisk = 0;     // the import's row of `disks` that is found busy once (0: none)
    };
    const std::vector<std::string> withRecords = {"d1", "d2", "d3"};
    const std::vector<Case> cases = {
        {"read to its end", "", 0, "", {"d1", "d2", "d3", "d4", "again"}, 6, ""},
        {"stopped at the third record", "", 3, "paths", {"d1", "d2"}, 3, ""},
        {"stopped at the first record", "", 1, "paths", {"d1"}, 1, ""},
        {"stopped among the disks without records", "", 4, "disks", withRecords, 6, ""},
        {"a trigger refusing the first record", refusing("r1a"), 0, "", {}, 0, refusal + "no r1a"},
        {"a trigger refusing the first record of a disk", refusing("r2a"), 0, "", {"d1"}, 2,
         refusal + "no r2a\r3 records imported"},
        {"a unique index refusing a second record", "CREATE UNIQUE INDEX one_a_folder ON paths(ppath)", 0, "", {"d1"},
         1, refusal + "UNIQUE constraint failed: paths.ppath\r2 records imported"},
        {"a check refusing a record",
         "DROP TABLE paths; CREATE TABLE paths(ppath varchar, name varchar CHECK (name <> 'r3a'), itype integer, "
         "disk integer, size double, dcr double, dmd double, vis integer, mt varchar, mc varchar)",
         0, "", {"d1", "d2"}, 4, refusal + "CHECK constraint failed: name <> 'r3a'\r6 records imported"},
        {"a trigger refusing a disk without records", refusing("again", "disks", "dname"), 0, "", withRecords, 6,
         refusal + "no again\r9 records imported"},
        // The wait keeps the disks without records in their transaction: none of them is
        // committed before the last.
        {"a disk without records found busy, then one refused", refusing("again", "disks", "dname"), 0, "",
         withRecords, 6, refusal + "no again\r9 records imported", 5},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        forgetMessages();
        const vx::FileItem cat = catalogue("refused" + std::to_string(n++) + ".vrx");
        if (!c.setup.empty()) {
            vx::SqlDatabase db;
            db.DatabaseFile(cat);
            ASSERT_TRUE(db.Connect());
            ASSERT_TRUE(db.SQLExecute(c.setup)) << db.ErrorMessage();
        }
        // A commit after every line; each time the import opens a transaction, the last
        // commit is what a kill would leave: until every record is in, no disk without one.
        vxtest::TimeSlice slice(std::chrono::microseconds(0));
        auto ip = std::make_shared<vx::imPorter>();
        int stored = 0;
        std::vector<std::string> emptyAtACommit;
        vx::detail::statementWatch() = [&](std::string_view sql) {
            if (c.stopAt && sql.starts_with("INSERT INTO") && sql.find(c.stopOn) != std::string_view::npos &&
                ++stored == c.stopAt)
                ip->stopper = true;
            if (!sql.starts_with("BEGIN"))
                return;
            sqlite3* reader = nullptr;
            if (sqlite3_open_v2(cat.NativePath().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
                sqlite3_exec(
                    reader,
                    "SELECT dname FROM disks WHERE disk NOT IN (SELECT disk FROM paths) "
                    "AND (SELECT COUNT(*) FROM paths) < 6",
                    [](void* out, int, char** value, char**) {
                        static_cast<std::vector<std::string>*>(out)->push_back(value[0] ? value[0] : "");
                        return 0;
                    },
                    &emptyAtACommit, nullptr);
            }
            sqlite3_close(reader);
        };
        int disksTried = 0;
        if (c.busyDisk)
            vx::detail::statementRefusal() = [&](std::string_view sql) {
                const bool disk = sql.starts_with("INSERT INTO") && sql.find("disks") != std::string_view::npos;
                return disk && ++disksTried == c.busyDisk ? SQLITE_BUSY : SQLITE_OK;
            };
        ip->piXdatabase = cat;
        ip->inputFile = item(dir / "lines.xml");
        ip->Run();
        const bool ended = waitFor([&] { return !ip->running(); });
        vx::detail::statementWatch() = nullptr;
        vx::detail::statementRefusal() = nullptr;
        slice.restore();
        ASSERT_TRUE(ended);
        EXPECT_TRUE(emptyAtACommit.empty()) << emptyAtACommit.front() << " committed without records";

        std::vector<std::string> disks;
        for (const Row& r : rows(cat, "SELECT dname FROM disks ORDER BY rowid"))
            disks.push_back(std::get<std::string>(r.at(0)));
        EXPECT_EQ(disks, c.disks);
        EXPECT_EQ(count(cat, "paths"), c.records);
        EXPECT_EQ(ip->rowCount, count(cat, "paths") + count(cat, "disks"));
        EXPECT_EQ(ip->completed, c.stopAt == 0 && c.message.empty());
        EXPECT_EQ(messages(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
}

// A catalogue on a disk that fills during the import: what was committed stays, no disk
// row without records, and the count told is the rows the catalogue holds.
TEST_F(PorterTest, AnImportOntoAFullDiskKeepsNoDiskWithoutRecordsAndCountsWhatItStored) {
    const fs::path mnt = dir / "small";
    fs::create_directories(mnt);
    if (std::system(("mount -t tmpfs -o size=256k tmpfs '" + mnt.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << vxtest::FullFileSystem::kSkipReason;
    struct Unmount {
        fs::path p;
        ~Unmount() { std::system(("umount -l '" + p.string() + "'").c_str()); }
    } unmount{mnt};
    vxtest::writeFile(mnt / "filler", std::string(96 * 1024, 'f'));  // space freed afterwards
    std::string xml = "<database version=\"2\">\n";
    constexpr int kDisks = 100, kRecords = 30;
    for (int k = 1; k <= kDisks; ++k)
        xml += "\t\t<drecord disk=\"" + std::to_string(k) + "\" dname=\"d" + std::to_string(k) +
               "\" dtype=\"1\" dd=\"/\" dpath=\"/d" + std::to_string(k) + "/\"/>\n";
    for (int k = 1; k <= kDisks; ++k)
        for (int i = 0; i < kRecords; ++i)
            xml += "\t\t<record ppath=\"/d" + std::to_string(k) + "/\" name=\"" + std::string(100, 'n') +
                   std::to_string(i) + "\" itype=\"0\" disk=\"" + std::to_string(k) +
                   "\" size=\"1\" dcr=\"2\" dmd=\"3\" vis=\"1\" mt=\" \" mc=\" \"/>\n";
    xml += "</database>\n";
    vxtest::writeFile(dir / "many.xml", xml);
    auto made = vx::gfs::createNewVtRxDatabase(vx::FileItem::forPath((mnt / "full.vrx").string()), false, true);
    ASSERT_TRUE(made);
    forgetMessages();
    vxtest::TimeSlice slice(std::chrono::microseconds(200));  // some commits before the disk is full
    auto ip = importInto(*made, dir / "many.xml");
    slice.restore();
    fs::remove(mnt / "filler");
    EXPECT_FALSE(ip->completed);
    const std::int64_t disks = count(*made, "disks"), records = count(*made, "paths");
    EXPECT_GT(records, 0);
    EXPECT_LT(records, kDisks * kRecords);
    EXPECT_EQ(rows(*made, "SELECT COUNT(*) FROM disks WHERE disk NOT IN (SELECT disk FROM paths)"),
              (std::vector<Row>{{std::int64_t{0}}}));
    EXPECT_EQ(ip->rowCount, disks + records);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Error accessing selected database\rdatabase or disk is full\r" +
                                                    std::to_string(disks + records) + " records imported"}));
}

// ---- disk numbers ---------------------------------------------------------------------------

// A `drecord` line of disk `number` named `name`, and a `record` line on that disk whose
// folder is "/name/".
std::string diskLine(const std::string& number, const std::string& name) {
    return "\t\t<drecord disk=\"" + number + "\" dname=\"" + name + "\" dtype=\"1\" dd=\"/\" dpath=\"/" + name +
           "/\"/>\n";
}
std::string recordLine(const std::string& number, const std::string& name) {
    return "\t\t<record ppath=\"/" + name + "/\" name=\"r\" itype=\"0\" disk=\"" + number +
           "\" size=\"1\" dcr=\"2\" dmd=\"3\" vis=\"1\" mt=\"T\" mc=\"x\"/>\n";
}
const std::string kRoot = "<database version=\"2\">\n", kRootEnd = "</database>\n";

TEST(InterchangeNumbers, ADiskNumberIsReadAsThe64BitNumberItIsOrNotAtAll) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> number;
    };
    const Case cases[] = {
        {"2147483653", 2147483653},
        {"9007199254740993", 9007199254740993},  // a double would make it ...992
        {" +9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1e30", std::nullopt},
        {"2147483653.6", 2147483654},
        {"1e3", 1000},
        {"7 disks", 7},
        {"none", 0},
        {" ", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vx::porter::leadingInt64(c.text), c.number) << '"' << c.text << '"';
}

// A file's disk numbers are the 64-bit numbers they are: disks above 2^31 stay apart, each
// with its records, whether their numbers are kept (into an empty catalogue) or given
// afresh, and so do the disks made for records whose disk the file lacks. A number
// beyond the 64-bit range makes its line one that could not be read.
TEST_F(PorterTest, DiskNumbersAbove32BitsStayApartAndNumbersBeyond64BitsAreUnreadable) {
    const std::string big1 = "2147483653", big2 = "2147483657";
    auto missing = [](const std::string& number) {
        return vx::gfs::replaceAll(vx::imPorter::txt_missingdisk(), "XXXNUMBERXXX", number);
    };
    auto disk = [](std::int64_t number, const std::string& name) { return Row{number, name}; };
    auto path = [](const std::string& ppath, std::int64_t number) { return Row{ppath, number}; };
    struct Case {
        const char* label;
        bool hadDisks;  // the catalogue holds disk 1 "earlier"
        std::string file;
        std::vector<Row> disks;  // disk, dname, the earlier one left out
        std::vector<Row> paths;  // ppath, disk
        std::int32_t rows;       // the file's rows stored
        std::string message;     // none when empty
    };
    const std::vector<Case> cases = {
        {"two disks above 2^31, into an empty catalogue", false,
         kRoot + diskLine(big1, "A") + recordLine(big1, "A") + diskLine(big2, "B") + recordLine(big2, "B") + kRootEnd,
         {disk(2147483653, "A"), disk(2147483657, "B")},
         {path("/A/", 2147483653), path("/B/", 2147483657)},
         4,
         ""},
        {"two disks above 2^31, into a catalogue with disks", true,
         kRoot + diskLine(big1, "A") + recordLine(big1, "A") + diskLine(big2, "B") + recordLine(big2, "B") + kRootEnd,
         {disk(2, "A"), disk(3, "B")},
         {path("/A/", 2), path("/B/", 3)},
         4,
         ""},
        {"records of two disks above 2^31 that the file lacks", false,
         kRoot + diskLine("1", "A") + recordLine("1", "A") + recordLine(big1, "G") + recordLine(big2, "H") + kRootEnd,
         {disk(1, "A"), disk(2147483653, missing(big1)), disk(2147483657, missing(big2))},
         {path("/A/", 1), path("/G/", 2147483653), path("/H/", 2147483657)},
         4,
         "2 records belong to no disk of the file: each of their disk numbers was given a disk of its own"},
        {"the largest 64-bit number, and numbers beyond the range", false,
         kRoot + diskLine("9223372036854775807", "A") + recordLine("9223372036854775807", "A") +
             diskLine("9223372036854775808", "X") + recordLine("-9223372036854775809", "Y") + recordLine("1e30", "Z") +
             kRootEnd,
         {disk(INT64_MAX, "A")},
         {path("/A/", INT64_MAX)},
         2,
         "3 lines could not be read and were passed over"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        forgetMessages();
        const fs::path file = dir / ("big" + std::to_string(n) + ".xml");
        vxtest::writeFile(file, c.file);
        const vx::FileItem cat = catalogue("big" + std::to_string(n++) + ".vrx");
        if (c.hadDisks) {
            vx::SqlDatabase db;
            db.DatabaseFile(cat);
            ASSERT_TRUE(db.Connect());
            ASSERT_TRUE(db.SQLExecute("INSERT INTO disks (disk, dname, dpath) VALUES (1, 'earlier', '/earlier/')"));
        }
        auto ip = importInto(cat, file);
        EXPECT_TRUE(ip->completed);
        EXPECT_EQ(ip->rowCount, c.rows);
        EXPECT_EQ(rows(cat, "SELECT disk, dname FROM disks WHERE dname <> 'earlier' ORDER BY disk"), c.disks);
        EXPECT_EQ(rows(cat, "SELECT ppath, disk FROM paths ORDER BY disk"), c.paths);
        EXPECT_EQ(messages(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
}

// A catalogue whose highest disk number is the largest a disk number can be (2^63 - 1, or
// a real as large) has no number left for a new disk: the import is refused in words,
// keeping and counting what it stored before; so is the row of a disk without records,
// written once the whole file is read.
TEST_F(PorterTest, WhenNoDiskNumberIsLeftTheImportSaysSo) {
    const std::string refusal = "Error accessing selected database\rno disk number is left above the highest in the "
                                "catalogue";
    struct Case {
        const char* highest;  // the catalogue's disk, as SQL
        bool secondEmpty;     // the file's second disk has no record
        std::vector<Row> disks;  // the import's disks afterwards: disk, dname
        std::string message;
    };
    const Case cases[] = {
        {"9223372036854775807", false, {}, refusal},
        {"9.3e18", false, {}, refusal},
        {"9223372036854775806", false, {Row{INT64_MAX, std::string("A")}}, refusal + "\r2 records imported"},
        {"9223372036854775806", true, {Row{INT64_MAX, std::string("A")}}, refusal + "\r2 records imported"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.highest) + (c.secondEmpty ? ", a disk without records" : ""));
        forgetMessages();
        vxtest::writeFile(dir / "two.xml", kRoot + diskLine("1", "A") + recordLine("1", "A") + diskLine("2", "B") +
                                               (c.secondEmpty ? "" : recordLine("2", "B")) + kRootEnd);
        const vx::FileItem cat = catalogue("top" + std::to_string(n++) + ".vrx");
        {
            vx::SqlDatabase db;
            db.DatabaseFile(cat);
            ASSERT_TRUE(db.Connect());
            ASSERT_TRUE(db.SQLExecute(std::string("INSERT INTO disks (disk, dname) VALUES (") + c.highest + ", 'top')"));
        }
        auto ip = importInto(cat, dir / "two.xml");
        EXPECT_FALSE(ip->completed);
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(vx::beepCount(), 1);
        EXPECT_EQ(rows(cat, "SELECT disk, dname FROM disks WHERE dname <> 'top' ORDER BY disk"), c.disks);
        EXPECT_EQ(count(cat, "paths"), static_cast<std::int64_t>(c.disks.size()));
        EXPECT_EQ(ip->rowCount, 2 * static_cast<std::int32_t>(c.disks.size()));
    }
}

// ---- memory ----------------------------------------------------------------------------------

// A field of /proc/self/status in KB; 0 when it cannot be read.
long statusKb(const std::string& field) {
    long kb = 0;
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field + ":")) {
            kb = std::atol(line.c_str() + field.size() + 1);
            break;
        }
    return kb;
}

// How far the resident memory rose above its size at the start, at its highest, while
// `step` ran; none where the system keeps no highest size that can be started afresh.
// The heap's free pages go back to the system first: the step cannot hide in what
// earlier tests left free.
std::optional<long> peakRiseKb(const std::function<void()>& step) {
    vx::releaseFreeMemory();
    {
        std::ofstream reset("/proc/self/clear_refs");
        if (!(reset << "5" << std::flush))
            return std::nullopt;  // the highest resident size starts again from the present one
    }
    const long before = statusKb("VmRSS");
    step();
    return statusKb("VmHWM") - before;
}

// A disk line's texts are kept only until its disk's row is written, whose record follows
// it here: however many disks the file holds, no more than one line's texts are kept at a
// time.
TEST_F(PorterTest, ADiskLinesTextsAreLetGoOnceItsRowIsWritten) {
#if defined(VX_SANITIZE_ADDRESS) || defined(VX_SANITIZE_THREAD)
    GTEST_SKIP() << "measures the C library's heap, which the checker replaces with its own";
#endif
    constexpr int kDisks = 4'000;
    const std::string longName(4'000, 'n');  // the name, and the path holds it: 8 KB a line, 32 MB in all
    std::string xml = kRoot;
    for (int k = 1; k <= kDisks; ++k)
        xml += diskLine(std::to_string(k), longName + std::to_string(k)) + recordLine(std::to_string(k), "r");
    xml += kRootEnd;
    vxtest::writeFile(dir / "long.xml", xml);
    xml = {};
    const vx::FileItem cat = catalogue("long.vrx");
    std::shared_ptr<vx::imPorter> ip;
    const std::optional<long> rise = peakRiseKb([&] { ip = importInto(cat, dir / "long.xml"); });
    ASSERT_TRUE(ip->completed);
    EXPECT_EQ(count(cat, "disks"), kDisks);
    if (!rise)
        GTEST_SKIP() << "the system keeps no highest resident size that can be started afresh";
    EXPECT_LT(*rise, 8 * 1024) << "KB of resident memory taken at the highest";
}

TEST_F(PorterTest, ImportIntoACatalogueWithoutOptionalColumnsKeepsEveryRow) {
    const vx::FileItem cat = fixture();
    exportTo(cat, dir / "f.xml", true);
    const vx::FileItem bare = catalogue("Bare.vrx", false);
    auto ip = importInto(bare, dir / "f.xml");
    EXPECT_TRUE(ip->completed);
    EXPECT_EQ(ip->rowCount, 8);
    EXPECT_EQ(rows(bare, "SELECT ppath, name, itype, disk FROM paths ORDER BY rowid"),
              rows(cat, "SELECT ppath, replace(replace(name, char(13), ''), char(10), ''), itype, disk FROM paths "
                        "ORDER BY rowid"));
}

TEST_F(PorterTest, OldFormatFileDerivesNamesAndTypes) {
    vxtest::writeFile(dir / "old.xml",
                      "<?xml version=\"1.0\" ?>\r\n<database version=\"1\">\r\n<disks>\r\n"
                      "<drecord disk=\"1\" dname=\"Old\" dtype=\"1\" dd=\":\" dpath=\"Old:\"/>\r\n</disks>\r\n<paths>\r\n"
                      "<record ppath=\"Old:\" name=\"Docs::Docs\" itype=\"9\" disk=\"1\" size=\"\" dcr=\"\" dmd=\"\" "
                      "vis=\"\" mt=\"\" mc=\"\"/>\r\n"
                      "<record ppath=\"Old:\" name=\"Shown\\:real:x\" itype=\"9\" disk=\"1\" size=\"3\" dcr=\"\" "
                      "dmd=\"\" vis=\"1\" mt=\"\" mc=\"\"/>\r\n"
                      "<record ppath=\"Old:Docs:\" name=\"file.txt\" itype=\"9\" disk=\"1\" size=\"\" dcr=\"\" "
                      "dmd=\"\" vis=\"\" mt=\"\" mc=\"\"/>\r\n"
                      // Escape tokens hold "::" but are no folder markers.
                      "<record ppath=\"Old:Docs:\" name=\"it::/AP/::s.txt\" itype=\"9\" disk=\"1\" size=\"\" "
                      "dcr=\"\" dmd=\"\" vis=\"\" mt=\"\" mc=\"\"/>\r\n"
                      "<record ppath=\"Old:\" name=\"Bob::/AP/::s::Bob::/AP/::s:\" itype=\"9\" disk=\"1\" size=\"\" "
                      "dcr=\"\" dmd=\"\" vis=\"\" mt=\"\" mc=\"\"/>\r\n"
                      "<record ppath=\"Old:\" name=\"50::/PE/::\\:x::/UV/::y:\" itype=\"9\" disk=\"1\" size=\"\" "
                      "dcr=\"\" dmd=\"\" vis=\"\" mt=\"\" mc=\"\"/>\r\n</paths>\r\n</database>\r\n");
    const vx::FileItem cat = catalogue("Old.vrx");
    auto ip = importInto(cat, dir / "old.xml");
    EXPECT_TRUE(ip->completed);
    EXPECT_EQ(messages(), (std::vector<std::string>{"0: <database version=\"1\">", "ok"}));
    EXPECT_EQ(rows(cat, "SELECT name, itype, size, vis, mt FROM paths ORDER BY rowid"),
              (std::vector<Row>{{std::string("Docs"), std::int64_t{1}, 0.0, std::int64_t{0}, std::string(" ")},
                                {std::string("Shown::/::real"), std::int64_t{1}, 3.0, std::int64_t{1}, std::string(" ")},
                                {std::string("file.txt"), std::int64_t{0}, 0.0, std::int64_t{0}, std::string(" ")},
                                {std::string("it::/AP/::s.txt"), std::int64_t{0}, 0.0, std::int64_t{0}, std::string(" ")},
                                {std::string("Bob::/AP/::s"), std::int64_t{1}, 0.0, std::int64_t{0}, std::string(" ")},
                                {std::string("50::/PE/::::/::x::/UV/::y"), std::int64_t{1}, 0.0, std::int64_t{0},
                                 std::string(" ")}}));
    EXPECT_EQ(rows(cat, "SELECT dd, dpath FROM disks"), (std::vector<Row>{{std::string(":"), std::string("Old:")}}));
}

// ---- bad input -------------------------------------------------------------------------------

TEST_F(PorterTest, BadInputGivesAClearMessageAndKeepsTheRowsStoredBeforeIt) {
    const std::string good = joinLines(kGoldenXml);
    const std::string cutFile = good.substr(0, good.find("name=\"shown"));
    const std::string disk1 = "\t\t<drecord disk=\"1\" dname=\"D\" dtype=\"1\" dd=\"/\" dpath=\"/d/\"/>\n";
    auto rec = [](int disk, const std::string& tail = "mc=\"x\"/>") {
        return "\t\t<record ppath=\"/d/\" name=\"n\" itype=\"0\" disk=\"" + std::to_string(disk) +
               "\" size=\"1\" dcr=\"2\" dmd=\"3\" vis=\"1\" mt=\"T\" " + tail + "\n";
    };
    const std::string head = "<database version=\"2\">\n", tail = "</database>\n";
    enum class Target { Fresh, ReadOnly, Deleted };
    struct Case {
        const char* label;
        std::string file;
        Target target;
        std::int64_t stored;  // paths + disks rows in the catalogue afterwards
        bool finished;
        std::string message;  // a piece of the one message box shown; none when empty
        std::int64_t disksAdded = 0;  // disk rows the file has no line for
    };
    const std::vector<Case> cases = {
        {"truncated", cutFile, Target::Fresh, 5, true, "may be incomplete"},
        {"not XML", "just some\ntext\n", Target::Fresh, 0, false, "holds no catalogue data"},
        {"empty", "", Target::Fresh, 0, false, "holds no catalogue data"},
        {"missing quote", head + disk1 + rec(1, "mc=\"x/>") + rec(1) + tail, Target::Fresh, 2, true,
         "1 line could not be read and was passed over"},
        {"two missing quotes", head + disk1 + rec(1, "mc=\"x/>") + rec(1, "mc=\"y/>") + rec(1) + tail, Target::Fresh, 2,
         true, "2 lines could not be read and were passed over"},
        {"record without drecord", head + disk1 + rec(1) + rec(2) + tail, Target::Fresh, 3, true,
         "1 record belongs to no disk of the file: its disk number was given a disk of its own", 1},
        {"2 MB line", head + disk1 + "\t\t<record ppath=\"" + std::string(2 << 20, 'x') + "\"/>\n" + rec(1) + tail,
         Target::Fresh, 2, true, "1 line could not be read and was passed over"},
        {"rows without the root's lines", disk1 + rec(1), Target::Fresh, 2, true, ""},
        {"read-only catalogue", good, Target::ReadOnly, 0, false, "Error accessing selected database"},
        {"deleted catalogue", good, Target::Deleted, 0, false, "Error accessing selected database"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        vx::DialogScript::start();
        vx::resetBeepCount();
        const fs::path file = dir / ("in" + std::to_string(n) + ".xml");
        vxtest::writeFile(file, c.file);
        const vx::FileItem cat = catalogue("t" + std::to_string(n++) + ".vrx");
        std::optional<vxtest::WriteProtect> lock;
        if (c.target == Target::ReadOnly) {
            lock.emplace(cat.NativePath());
            if (!lock->ok()) {
                std::cout << "read-only case skipped: " << vxtest::WriteProtect::kSkipReason << "\n";
                continue;
            }
        }
        if (c.target == Target::Deleted)
            fs::remove(cat.NativePath());
        auto ip = importInto(cat, file);
        lock.reset();
        EXPECT_EQ(ip->completed, c.finished);
        if (c.target != Target::Deleted) {
            EXPECT_EQ(count(cat, "paths") + count(cat, "disks"), c.stored + c.disksAdded);
        }
        EXPECT_EQ(ip->rowCount, c.stored);
        if (c.message.empty()) {
            EXPECT_TRUE(messages().empty());
            EXPECT_EQ(vx::beepCount(), 0);
            continue;
        }
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_NE(messages()[0].find(c.message), std::string::npos) << messages()[0];
        EXPECT_EQ(vx::beepCount(), 1);
    }
}

// A target whose tables the import cannot use (another program's view or virtual table
// in their place) is refused with what the database said; one that only holds such a
// thing beside them takes the rows.
TEST_F(PorterTest, ATargetWithAnUnusableTableNamesTheCause) {
    const vx::FileItem cat = fixture();
    exportTo(cat, dir / "f.xml", true);
    const std::string& loads = kLoadsExtension;
    struct Case {
        const char* label;
        std::string schema;   // written as another program could, the schema unlocked
        std::string message;  // the cause shown; none: the import finishes
    };
    const std::vector<Case> cases = {
        {"paths as a view loading an extension", "DROP TABLE paths; CREATE VIEW paths AS SELECT " + loads + " AS ppath",
         "unsafe use of load_extension()"},
        {"paths as a virtual table", "DROP TABLE paths; " + virtualTable("paths"), "no such module: nosuchmodule"},
        {"disks as a virtual table", "DROP TABLE disks; " + virtualTable("disks"), "no such module: nosuchmodule"},
        {"a view beside the tables", "CREATE VIEW v AS SELECT " + loads + " AS x", ""},
        {"a virtual table beside them", virtualTable("vt"), ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        forgetMessages();
        const std::string name = "odd" + std::to_string(n++) + ".vrx";
        const fs::path file = dir / name;
        vxtest::newCatalogue(file, true);
        rewriteSchema(file, c.schema);
        auto ip = importInto(item(file), dir / "f.xml");
        if (c.message.empty()) {
            EXPECT_TRUE(ip->completed);
            EXPECT_TRUE(messages().empty());
            continue;
        }
        EXPECT_FALSE(ip->completed);
        EXPECT_EQ(messages(), std::vector<std::string>{"Error accessing selected database\r" + name + ": " + c.message});
        EXPECT_EQ(vx::beepCount(), 1);
    }
}

// A catalogue that lacks a column the interchange file carries is refused before
// anything is written, in the database's words after the file's name: an export makes
// no file and leaves the one it would replace as it was, an import stores nothing. The
// label is the one column an export does without; a text export reads no disks.
TEST_F(PorterTest, ACatalogueLackingAColumnIsRefusedBeforeAnythingIsWritten) {
    const vx::FileItem good = fixture();
    exportTo(good, dir / "f.xml", true);
    struct Case {
        const char* table;
        const char* column;
        bool xmlNeedsIt, txtNeedsIt;  // the import needs every one
    };
    const Case cases[] = {
        {"paths", "ppath", true, true}, {"paths", "name", true, true},   {"paths", "itype", true, true},
        {"paths", "disk", true, true},  {"disks", "disk", true, false},  {"disks", "dname", true, false},
        {"disks", "dtype", true, false}, {"disks", "dpath", true, false}, {"disks", "dlabel", false, false},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("no_") + c.table + "_" + c.column + ".vrx";
        SCOPED_TRACE(name);
        const vx::FileItem cat = fixture(name);
        {
            vx::SqlDatabase db;
            db.DatabaseFile(cat);
            ASSERT_TRUE(db.Connect());
            ASSERT_TRUE(db.SQLExecute(std::string("ALTER TABLE ") + c.table + " DROP COLUMN " + c.column))
                << db.ErrorMessage();
        }
        const std::string refusal =
            "Error accessing selected database\r" + name + ": no such column: " + c.column;
        for (const bool xml : {true, false}) {
            SCOPED_TRACE(xml ? "XML export" : "TXT export");
            const bool refused = xml ? c.xmlNeedsIt : c.txtNeedsIt;
            forgetMessages();
            vxtest::writeFile(dir / "earlier.out", "an earlier export\n");
            const auto entries = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
            auto xp = exportTo(cat, dir / "earlier.out", xml);
            EXPECT_EQ(xp->completed, !refused);
            if (!refused)
                continue;
            EXPECT_EQ(messages(), std::vector<std::string>{refusal});
            EXPECT_EQ(vx::beepCount(), 1);
            EXPECT_EQ(vxtest::readFile(dir / "earlier.out"), "an earlier export\n");
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), entries);
        }
        forgetMessages();
        const std::string before = vxtest::readFile(cat.NativePath());
        auto ip = importInto(cat, dir / "f.xml");
        EXPECT_FALSE(ip->completed);
        EXPECT_EQ(ip->rowCount, 0);
        EXPECT_EQ(messages(), std::vector<std::string>{refusal});
        EXPECT_EQ(vx::beepCount(), 1);
        EXPECT_TRUE(vxtest::readFile(cat.NativePath()) == before) << "the catalogue's file changed";
        EXPECT_FALSE(fs::exists(cat.NativePath() + "-wal"));
    }
}

TEST_F(PorterTest, ReadingThroughAnOverLongLineGivesOtherThreadsTheirTurns) {
    const fs::path file = dir / "long.xml";
    vxtest::writeFile(file, "<database version=\"2\">\n\t\t<record ppath=\"" + std::string(8 << 20, 'x') +
                                "\"/>\n</database>\n");
    const vx::FileItem cat = catalogue("Long.vrx");
    vxtest::TimeSlice slice(std::chrono::microseconds(0));  // every yield a switch
    auto ip = std::make_shared<vx::imPorter>();
    int turnsDuringImport = 0;
    auto other = vxtest::startThread([&] {
        while (!ip->running())
            vx::CooperativeYield();
        while (ip->running()) {
            ++turnsDuringImport;
            vx::CooperativeYield();
        }
    });
    ip->piXdatabase = cat;
    ip->inputFile = item(file);
    ip->Run();
    ASSERT_TRUE(waitFor([&] { return !ip->running() && !other->running(); }));
    // A turn per line would be a handful; the 7 MB passed over give one per block read.
    EXPECT_GT(turnsDuringImport, 50);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("1 line could not be read and was passed over"), std::string::npos) << messages()[0];
}

// A statement that works long before its first row (the highest disk number of a large
// catalogue; a whole-table query over a view that filters a long series) gives another
// thread its turns, and a stop asked for by that thread ends the job there: nothing is
// imported, nothing exported, nothing told.
TEST_F(PorterTest, StopDuringALongStatementEndsTheJobWhileOthersGetTheirTurns) {
    vxtest::TimeSlice slice(std::chrono::microseconds(0));  // every chance to switch is taken
    // Runs `job` with another thread that asks it to stop after its fifth turn.
    auto runStoppedByAnother = [&](vx::Thread& job, bool& stopper) {
        int turns = 0;
        auto other = vxtest::startThread([&] {
            while (!job.running())
                vx::CooperativeYield();
            while (job.running()) {
                if (++turns == 5)
                    stopper = true;
                vx::CooperativeYield();
            }
        });
        job.Run();
        EXPECT_TRUE(waitFor([&] { return !job.running() && !other->running(); }));
        EXPECT_GE(turns, 5);
        EXPECT_FALSE(application->dbaction);
    };

    // Rows from the first line on: a stop that waited for the line loop would come after
    // some of them.
    std::string file = "\t\t<drecord disk=\"1\" dname=\"D\" dtype=\"1\" dd=\"/\" dpath=\"/d/\"/>\n";
    for (int i = 0; i < 10; ++i)
        file += "\t\t<record ppath=\"/d/\" name=\"n\" itype=\"0\" disk=\"1\" size=\"1\" dcr=\"2\" dmd=\"3\" vis=\"1\" "
                "mt=\"T\" mc=\"x\"/>\n";
    vxtest::writeFile(dir / "rows.xml", file);
    const vx::FileItem large = catalogue("Large.vrx");
    {
        vx::SqlDatabase db;
        db.DatabaseFile(large);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute("INSERT INTO disks VALUES (1, 'D', 'D', 2, '/', '/')"));
        ASSERT_TRUE(db.SQLExecute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                                  "INSERT INTO paths SELECT '/p/', 'f', 0, 1, 0, 0, 0, 1, ' ', ' ' FROM n"));
    }
    auto ip = std::make_shared<vx::imPorter>();
    ip->piXdatabase = large;
    ip->inputFile = item(dir / "rows.xml");
    runStoppedByAnother(*ip, ip->stopper);
    EXPECT_FALSE(ip->completed);
    EXPECT_EQ(count(large, "disks"), 1);
    EXPECT_EQ(rows(large, "SELECT COUNT(*) FROM paths"), (std::vector<Row>{{std::int64_t{200000}}}));

    const fs::path slow = dir / "Slow.vrx";
    {
        vx::SqlDatabase db;
        db.setDatabasePath(slow.string());
        ASSERT_TRUE(db.CreateDatabaseFile());
        ASSERT_TRUE(db.SQLExecute("CREATE TABLE disks(disk integer, dname varchar, dlabel varchar, dtype integer, "
                                  "dd varchar, dpath varchar)"));
        ASSERT_TRUE(db.SQLExecute("CREATE VIEW paths AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                  "WHERE i < 50000000) SELECT '/p/' AS ppath, 'f' AS name, 0 AS itype, 1 AS disk "
                                  "FROM n WHERE i = 50000000"));
    }
    auto xp = std::make_shared<vx::Xporter>();
    xp->piXdatabase = item(slow);
    xp->outputFile = item(dir / "slow.txt");
    runStoppedByAnother(*xp, xp->stopper);
    EXPECT_FALSE(xp->completed);
    EXPECT_FALSE(fs::exists(dir / "slow.txt"));
    EXPECT_TRUE(messages().empty());
}

// A catalogue that another writer holds when the import comes to its first disk: the
// import waits it out, and a stop meanwhile ends the wait with nothing written and
// nothing told.
TEST_F(PorterTest, ImportWaitsOutACatalogueThatAnotherWriterHoldsUntilStopped) {
    const vx::FileItem cat = fixture();
    exportTo(cat, dir / "f.xml", true);
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped while waiting" : "held for a moment");
        forgetMessages();
        const vx::FileItem target = catalogue(stop ? "Stopped.vrx" : "Held.vrx");
        vx::SqlDatabase other;
        other.DatabaseFile(target);
        ASSERT_TRUE(other.Connect());
        ASSERT_TRUE(other.SQLExecute("BEGIN IMMEDIATE"));
        vx::Timer release;
        release.setPeriod(300);
        release.Action = [&] { other.SQLExecute("COMMIT"); };
        release.setMode(stop ? vx::Timer::Mode::Off : vx::Timer::Mode::Single);
        auto ip = std::make_shared<vx::imPorter>();
        int begins = 0;  // the import's tries to open its transaction
        if (stop)
            vx::detail::statementWatch() = [&](std::string_view sql) {
                if (sql.starts_with("BEGIN") && ++begins == 3)
                    ip->stopper = true;
            };
        ip->piXdatabase = target;
        ip->inputFile = item(dir / "f.xml");
        ip->Run();
        const bool ended = waitFor([&] { return !ip->running(); });
        vx::detail::statementWatch() = nullptr;
        ASSERT_TRUE(ended);
        EXPECT_FALSE(application->dbaction);
        other.Close();
        EXPECT_EQ(ip->completed, !stop);
        EXPECT_EQ(ip->rowCount, stop ? 0 : 8);
        EXPECT_EQ(count(target, "paths") + count(target, "disks"), stop ? 0 : 8);
        EXPECT_TRUE(messages().empty());
    }
}

// A commit that the catalogue refuses for another cause than a busy one (a full disk),
// met as the import waits out another writer, takes the open transaction's rows back: the
// import ends there as failed, told, and counts only what the catalogue holds (here the
// rows a commit in an earlier wait stored). That SQLite finds a write busy inside a
// transaction that holds the write lock cannot be timed, so the test says it does.
TEST_F(PorterTest, ACommitRefusedWhileWaitingOutAnotherWriterEndsTheImportWithWhatItStored) {
    const fs::path mnt = dir / "small";
    fs::create_directories(mnt);
    if (std::system(("mount -t tmpfs -o size=1m tmpfs '" + mnt.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << vxtest::FullFileSystem::kSkipReason;
    struct Unmount {
        fs::path p;
        ~Unmount() {
            vx::detail::statementRefusal() = nullptr;
            std::system(("umount -l '" + p.string() + "'").c_str());
        }
    } unmount{mnt};
    const fs::path filler = mnt / "filler";
    auto fillUp = [&] {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
    };
    std::string xml = kRoot + diskLine("1", "A");
    for (int i = 0; i < 20; ++i)
        xml += recordLine("1", "A");
    xml += diskLine("2", "B");
    for (int i = 0; i < 20; ++i)
        xml += recordLine("2", "B");
    xml += kRootEnd;
    vxtest::writeFile(dir / "two.xml", xml);

    // The 5th row of `paths` is found busy once: the wait's commit stores the disk and its
    // 4 records before it. Then the `fullAt`th row of `table` is, as the disk fills up.
    struct Case {
        const char* table;
        int fullAt;
    };
    for (const Case& c : {Case{"paths", 15}, Case{"disks", 2}}) {
        SCOPED_TRACE(std::string("a busy row of ") + c.table);
        forgetMessages();
        const fs::path file = mnt / (std::string(c.table) + ".vrx");
        const vx::FileItem cat = vxtest::newCatalogue(file, true);
        std::map<std::string, int> tried;
        bool full = false;
        vx::detail::statementRefusal() = [&](std::string_view sql) {
            // The space comes back as soon as the import would go on after the failure.
            if (full && sql.starts_with("BEGIN"))
                fs::remove(filler);
            if (!sql.starts_with("INSERT INTO"))
                return SQLITE_OK;
            const std::string table = sql.find("disks") != std::string_view::npos ? "disks" : "paths";
            const int n = ++tried[table];
            if (table == "paths" && n == 5)
                return SQLITE_BUSY;
            if (table == c.table && n == c.fullAt && !full) {
                fillUp();
                full = true;
                return SQLITE_BUSY;
            }
            return SQLITE_OK;
        };
        vxtest::TimeSlice slice(std::chrono::seconds(60));  // no switch commits meanwhile
        auto ip = importInto(cat, dir / "two.xml");
        slice.restore();
        vx::detail::statementRefusal() = nullptr;
        fs::remove(filler);
        EXPECT_TRUE(full);
        EXPECT_FALSE(ip->completed);
        EXPECT_EQ(messages(), std::vector<std::string>{"Error accessing selected database\rdatabase or disk is full\r5 "
                                                       "records imported"});
        EXPECT_EQ(ip->rowCount, 5);
        EXPECT_EQ(count(cat, "disks") + count(cat, "paths"), 5);
    }
}

// Programs listing into the catalogue while an import runs: the first ones take their
// numbers after the import has looked at the catalogue and before it writes its first
// disk, the others while it writes. No two disks share a number, and every row stays
// under its own disk; into an empty catalogue (the file's numbers kept) as into one with
// disks (fresh numbers).
TEST_F(PorterTest, ImportAndProgramsListingAtOnceNeverShareADiskNumber) {
    constexpr int kDisks = 6;
    constexpr int kRecords = 4;
    constexpr int kPrograms = 4;
    // Disk k of the file is "imported k", its records in "/imported k/". The blank lines
    // before the disks are read one a turn while the first programs list.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n<database version=\"2\">\n";
    for (int i = 0; i < 2000; ++i)
        xml += "\t\n";
    xml += "\t<disks>\n";
    for (int k = 1; k <= kDisks; ++k)
        xml += "\t\t<drecord disk=\"" + std::to_string(k) + "\" dname=\"imported " + std::to_string(k) +
               "\" dtype=\"1\" dd=\"/\" dpath=\"/imported " + std::to_string(k) + "/\"/>\n";
    xml += "\t</disks>\n\t<paths>\n";
    for (int k = 1; k <= kDisks; ++k)
        for (int i = 0; i < kRecords; ++i)
            xml += "\t\t<record ppath=\"/imported " + std::to_string(k) + "/\" name=\"r" + std::to_string(i) +
                   "\" itype=\"0\" disk=\"" + std::to_string(k) +
                   "\" size=\"1\" dcr=\"2\" dmd=\"3\" vis=\"1\" mt=\" \" mc=\" \"/>\n";
    xml += "\t</paths>\n</database>\n";
    vxtest::writeFile(dir / "disks.xml", xml);

    for (const bool hadDisks : {false, true}) {
        SCOPED_TRACE(hadDisks ? "a catalogue with disks" : "an empty catalogue");
        forgetMessages();
        const vx::FileItem cat = catalogue(hadDisks ? "WithDisks.vrx" : "Empty.vrx");
        const fs::path file = cat.NativePath();
        if (hadDisks) {
            vx::SqlDatabase db;
            db.DatabaseFile(cat);
            ASSERT_TRUE(db.Connect());
            ASSERT_TRUE(db.SQLExecute("INSERT INTO disks (disk, dname) VALUES (1, 'earlier')"));
            ASSERT_TRUE(db.SQLExecute("INSERT INTO paths (ppath, name, itype, disk) VALUES ('/earlier/', 'e', 0, 1)"));
        }
        ASSERT_TRUE(vxtest::drainThreads());
        vxtest::ListingPrograms before(file, kPrograms, false, "before");
        vxtest::ListingPrograms during(file, kPrograms, false, "during");
        ASSERT_TRUE(before.started(kPrograms) && during.started(kPrograms));

        vxtest::TimeSlice slice(std::chrono::microseconds(0));
        auto ip = std::make_shared<vx::imPorter>();
        ip->piXdatabase = cat;
        ip->inputFile = item(dir / "disks.xml");
        ip->Run();
        // The import has looked at the catalogue once it has taken it into the log; it is
        // then among the blank lines, and holds no lock while it waits for its next turn.
        ASSERT_TRUE(waitFor([&] { return fs::exists(file.string() + "-wal"); }));
        ASSERT_TRUE(before.go());
        std::vector<std::int64_t> taken = before.numbers();
        ASSERT_EQ(taken.size(), static_cast<std::size_t>(kPrograms));
        EXPECT_EQ(ip->rowCount, 0);
        ASSERT_TRUE(during.go());
        ASSERT_TRUE(waitFor([&] { return !ip->running(); }));
        slice.restore();
        const std::vector<std::int64_t> later = during.numbers();
        ASSERT_EQ(later.size(), static_cast<std::size_t>(kPrograms));
        taken.insert(taken.end(), later.begin(), later.end());

        EXPECT_TRUE(ip->completed);
        EXPECT_EQ(ip->rowCount, kDisks * (1 + kRecords));
        EXPECT_TRUE(messages().empty());
        EXPECT_TRUE(std::all_of(taken.begin(), taken.end(), [](std::int64_t n) { return n > 0; }));
        const int earlier = hadDisks ? 1 : 0;
        EXPECT_EQ(count(cat, "disks"), earlier + kDisks + 2 * kPrograms);
        EXPECT_EQ(count(cat, "paths"), earlier + kDisks * kRecords + 2 * kPrograms * vxtest::ListingPrograms::kRows);
        const vxtest::DiskMixing mixing = vxtest::diskMixing(file);
        EXPECT_EQ(mixing.sharedNumbers, 0);
        EXPECT_EQ(mixing.strayRows, 0);
    }
}

TEST_F(PorterTest, ExportToAFullDiskOrAnUnreadableCatalogueFails) {
    const vx::FileItem cat = fixture();
    auto full = exportTo(cat, "/dev/full", true);
    EXPECT_FALSE(full->completed);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("couldn't be written"), std::string::npos);

    // The disk fills just as the closing lines are written.
    vx::DialogScript::start();
    const vx::FileItem one = catalogue("One.vrx");
    auto setName = [&](std::size_t length) {
        vx::SqlDatabase db;
        db.DatabaseFile(one);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute("DELETE FROM paths"));
        ASSERT_TRUE(db.SQLExecute("INSERT INTO paths VALUES ('/', ?, 0, 1, 0, 0, 0, 1, ' ', ' ')",
                                  {std::string(length, 'n')}));
    };
    setName(1);
    exportTo(one, dir / "one.xml", true);
    const std::size_t tail = vx::porter::tailText().size();
    const std::size_t before = vxtest::readFile(dir / "one.xml").size() - tail;
    setName(1 + (64 * 1024 - tail / 2) - before);  // the buffer fills inside the closing lines
    auto fullAtEnd = exportTo(one, "/dev/full", true);
    EXPECT_FALSE(fullAtEnd->completed);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("couldn't be written"), std::string::npos);

    vx::DialogScript::start();
    vxtest::writeFile(dir / "junk.vrx", "not a database at all, just text");
    auto junk = exportTo(item(dir / "junk.vrx"), dir / "j.xml", true);
    EXPECT_FALSE(junk->completed);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("Error accessing selected database"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "j.xml"));

    // A catalogue that connects but whose rows cannot be read is never "Finished".
    struct Case {
        const char* label;
        std::string sql;  // run on a new database file
        bool xml;
        bool damage;  // a page near the end of the file overwritten
    };
    const std::string many = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                             "INSERT INTO paths SELECT '/p/', printf('name %040d', i), 0, 1 FROM n";
    const std::vector<Case> cases = {
        {"no disks table", "CREATE TABLE paths(ppath, name, itype, disk)", true, false},
        {"no paths table", "CREATE TABLE disks(disk, dname, dtype, dd, dpath)", false, false},
        {"a damaged page", "CREATE TABLE paths(ppath, name, itype, disk); " + many, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        vx::DialogScript::start();
        vx::resetBeepCount();
        const fs::path file = dir / ("u" + std::to_string(n++) + ".vrx");
        vx::SqlDatabase db;
        db.setDatabasePath(file.string());
        ASSERT_TRUE(db.CreateDatabaseFile());
        ASSERT_TRUE(db.SQLExecute(c.sql)) << db.ErrorMessage();
        db.Close();
        if (c.damage) {
            std::string bytes = vxtest::readFile(file);
            ASSERT_GT(bytes.size(), 3u * 4096);
            bytes.replace(bytes.size() - 2 * 4096, 4096, std::string(4096, '\xff'));
            vxtest::writeFile(file, bytes);
        }
        // The destination holds a good export: a failure part-way leaves it as it was,
        // with nothing beside it.
        vxtest::writeFile(dir / "u.out", "a good export\n");
        const auto before = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
        auto xp = exportTo(item(file), dir / "u.out", c.xml);
        EXPECT_EQ(vxtest::readFile(dir / "u.out"), "a good export\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), before);
        EXPECT_FALSE(xp->completed);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_NE(messages()[0].find("Error accessing selected database"), std::string::npos) << messages()[0];
        EXPECT_EQ(vx::beepCount(), 1);
    }
}

// ---- the window --------------------------------------------------------------------------------

class PorterWindowTest : public PorterTest {
protected:
    std::shared_ptr<class vx::porterProgrW> win() { return vx::existingInstance<class vx::porterProgrW>(); }

    // What the user sees.
    std::string seen() {
        auto w = win();
        if (!w)
            return "closed";
        std::string s = "page " + std::to_string(w->PagePanel1().value());
        auto add = [&](const vx::Control& c, const std::string& what) {
            if (c.isShown())
                s += " | " + what;
        };
        add(w->porterText(), w->porterText().text());
        add(w->dbPopList(), "popup");
        add(w->exPorterProgBar(), "bar");
        add(w->porterText1(), w->porterText1().text());
        add(w->importOption(0), w->importOption(0).value() ? "(existing)" : "existing");
        add(w->importOption(1), w->importOption(1).value() ? "(new)" : "new");
        add(w->dbPopList1(), "popup1");
        add(w->PushButton_cancel(), w->PushButton_cancel().caption());
        add(w->PushButton_ok(), w->PushButton_ok().caption());
        return s;
    }

    void pressEscape() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(vx::detail::frameWidget(*win()), &press);
    }
    // The window manager's close.
    bool managerClose() { return vx::detail::frameWidget(*win())->close(); }
    // The window has counted every catalogue it offers.
    void counted() {
        ASSERT_TRUE(waitFor([&] {
            return !win() || win()->dbsum.size() == static_cast<std::size_t>(win()->dbPopList().rowCount());
        }));
    }
};

// The window counts the catalogues' rows after it shows, on a connection that gives the
// other threads and the event loop their turns inside the count of a large catalogue; a
// row chosen before its count has come shows its prompt when the count comes, and
// closing the window stops the counting.
TEST_F(PorterWindowTest, CountingLargeCataloguesKeepsTheProgramAnswering) {
    constexpr int kLarge = 300000;
    const vx::FileItem large = catalogue("Large.vrx");
    {
        vx::SqlDatabase db;
        db.DatabaseFile(large);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                  std::to_string(kLarge) +
                                  ") INSERT INTO paths SELECT '/p/', 'f', 0, 1, 0, 0, 0, 1, ' ', ' ' FROM n"));
    }
    fixture("Photos.vrx");
    vxtest::TimeSlice slice(std::chrono::microseconds(0));  // every chance to switch is taken
    int turnsWhileCounting = 0;
    auto other = vxtest::startThread([&] {
        while (!win() || win()->dbsum.size() < 2) {
            if (win())
                ++turnsWhileCounting;
            vx::CooperativeYield();
        }
    });
    application->_dbPorterexporttoXML_Action();
    // The window is there before any count: both rows listed, nothing to choose yet.
    ASSERT_TRUE(win());
    EXPECT_TRUE(win()->dbsum.empty());
    EXPECT_EQ(win()->dbPopList().rowCount(), 2);
    win()->dbPopList().setListIndex(1);
    EXPECT_EQ(seen(), "page 0 | Select database to export | popup | Cancel");
    ASSERT_TRUE(waitFor([&] { return !other->running(); }));
    // A turn per catalogue would be two; the large one gives one per block of rows.
    EXPECT_GT(turnsWhileCounting, 50);
    EXPECT_EQ(seen(), "page 0 | Export 6 records to XML file? | popup | Cancel | OK");
    win()->dbPopList().setListIndex(0);
    EXPECT_EQ(seen(), "page 0 | Export " + std::to_string(kLarge) + " records to XML file? | popup | Cancel | OK");
    win()->PushButton_cancel().push();
    ASSERT_TRUE(waitFor([&] { return !win(); }));

    // Closed while it counts: the counting ends there, before the large catalogue's end.
    application->_dbPorterexporttoTXT_Action();
    auto w = win();
    ASSERT_TRUE(w);
    for (int i = 0; i < 5; ++i)
        vx::CooperativeYield();  // into the large catalogue's count
    w->PushButton_cancel().push();
    ASSERT_TRUE(waitFor([] { return vx::liveThreadCount() == 0; }));
    EXPECT_TRUE(w->isClosed());
    EXPECT_TRUE(w->dbsum.empty());
}

TEST_F(PorterWindowTest, UserStepsShowTheRightControlsAndTexts) {
    const vx::FileItem cat = fixture("Photos.vrx");
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string seen;
    };
    auto w = [this] { return win(); };
    auto untilIdle = [&] { ASSERT_TRUE(waitFor([&] { return !w() || !w()->threadRunning(); })); };
    const std::string exportIdle = "page 0 | Select database to export | popup | Cancel";
    const std::vector<Step> steps = {
        {"Export to XML", [&] { application->_dbPorterexporttoXML_Action(); counted(); }, exportIdle},
        {"choose the catalogue", [&] { w()->dbPopList().setListIndex(0); },
         "page 0 | Export 6 records to XML file? | popup | Cancel | OK"},
        {"OK, save dialog cancelled", [&] { w()->PushButton_ok().push(); },
         "page 0 | Export 6 records to XML file? | popup | Cancel | OK"},
        {"OK, file chosen",
         [&] {
             vx::DialogScript::push(vx::DialogScript::Reply::choose((dir / "Photos.xml").string()));
             w()->PushButton_ok().push();
             untilIdle();
         },
         "page 0 | Finished - 6 records exported | OK"},
        {"OK closes", [&] { w()->PushButton_ok().push(); }, "closed"},

        {"Export to TXT, Cancel closes", [&] { application->_dbPorterexporttoTXT_Action(); }, exportIdle},
        {"Cancel", [&] { w()->PushButton_cancel().push(); }, "closed"},
        {"Export to TXT, Escape closes", [&] { application->_dbPorterexporttoTXT_Action(); }, exportIdle},
        {"Escape", [&] { pressEscape(); }, "closed"},
        {"Export to TXT, the window manager's close closes",
         [&] {
             application->_dbPorterexporttoTXT_Action();
             counted();
             w()->dbPopList().setListIndex(0);
         },
         "page 0 | Export 6 records to TXT file? | popup | Cancel | OK"},
        {"close", [&] { managerClose(); }, "closed"},

        {"Import from XML", [&] { application->_dbPorterimportfromXML_Action(); counted(); },
         "page 1 | import XML datas into database | (existing) | new | popup1 | Cancel"},
        {"new", [&] { w()->importOption(1).setValue(true); },
         "page 1 | import XML datas into database | existing | (new) | Cancel | OK"},
        {"existing, nothing chosen yet", [&] { w()->importOption(0).setValue(true); },
         "page 1 | import XML datas into database | (existing) | new | popup1 | Cancel"},
        {"choose the catalogue", [&] { w()->dbPopList1().setListIndex(0); },
         "page 1 | import XML datas into database | (existing) | new | popup1 | Cancel | OK"},
        {"OK, open dialog cancelled", [&] { w()->PushButton_ok().push(); },
         "page 1 | import XML datas into database | (existing) | new | popup1 | Cancel | OK"},
        {"OK, file chosen",
         [&] {
             vx::DialogScript::push(vx::DialogScript::Reply::choose((dir / "Photos.xml").string()));
             w()->PushButton_ok().push();
             untilIdle();
         },
         "page 1 | Finished - 8 records imported | (existing) | new | popup1 | Cancel | OK"},
        {"the import page no longer acts", [&] { w()->importOption(1).setValue(true); },
         "page 1 | Finished - 8 records imported | existing | (new) | popup1 | Cancel | OK"},
        {"Cancel closes a finished import", [&] { w()->PushButton_cancel().push(); }, "closed"},

        // Jobs that end before doing anything tell why and let the user out.
        {"Export into a folder that is not there",
         [&] {
             application->_dbPorterexporttoTXT_Action();
             counted();
             w()->dbPopList().setListIndex(0);
             vx::DialogScript::push(vx::DialogScript::Reply::choose((dir / "gone" / "x.txt").string()));
             w()->PushButton_ok().push();
             ASSERT_TRUE(waitFor([&] { return !w(); }));
         },
         "closed"},
        {"Import of a file that cannot be read",
         [&] {
             application->_dbPorterimportfromXML_Action();
             counted();
             w()->dbPopList1().setListIndex(0);
             vx::DialogScript::push(vx::DialogScript::Reply::choose((dir / "missing.xml").string()));
             w()->PushButton_ok().push();
             ASSERT_TRUE(waitFor([&] { return !w(); }));
         },
         "closed"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(seen(), s.seen);
    }
    // The two dialog cancellations, the name that lost its line breaks and the two
    // failures beeped, nothing else did; the failures said why; the save dialog proposed
    // the catalogue's name with the format's extension.
    EXPECT_EQ(vx::beepCount(), 5);
    EXPECT_EQ(messages(), (std::vector<std::string>{"1 value held line breaks, which the file leaves out",
                                                    "The file couldn't be written\r" + (dir / "gone" / "x.txt").string(),
                                                    "The file couldn't be read\r" + (dir / "missing.xml").string()}));
    application->_dbPorterexporttoXML_Action();
    EXPECT_EQ(vxtest::unnamedControls(*win()), std::vector<std::string>{});
    EXPECT_EQ(vx::DialogScript::shown()[0].suggestedFileName, "Photos.xml");
    EXPECT_EQ(count(cat, "paths"), 12);
    EXPECT_FALSE(application->dbaction);
}

// A catalogue whose rows cannot be counted is offered with OK like any other; OK says
// what the database said and asks for no file; the catalogue after it counts as usual.
TEST_F(PorterWindowTest, ACatalogueThatCannotBeCountedTellsWhyOnOk) {
    struct Case {
        const char* label;
        std::string schema;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {"paths as a view loading an extension",
         "DROP TABLE paths; CREATE VIEW paths AS SELECT " + kLoadsExtension + " AS ppath",
         "unsafe use of load_extension()"},
        {"paths as a virtual table of an unknown module", "DROP TABLE paths; " + virtualTable("paths"),
         "no such module: nosuchmodule"},
    };
    fixture("Photos.vrx");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path file = dir / ("odd" + std::to_string(n++) + ".vrx");
        vxtest::newCatalogue(file, true);
        rewriteSchema(file, c.schema);
        const int odd = static_cast<int>(application->databases.size()) - 1;
        const std::string told = "Error accessing selected database\r" + c.cause;

        forgetMessages();
        application->_dbPorterexporttoXML_Action();
        counted();
        win()->dbPopList().setListIndex(odd);
        const std::string exportRefused = "page 0 | Error accessing selected database | popup | Cancel | OK";
        EXPECT_EQ(seen(), exportRefused);
        win()->PushButton_ok().push();
        EXPECT_EQ(seen(), exportRefused);
        EXPECT_EQ(messages(), std::vector<std::string>{told});
        EXPECT_EQ(vx::DialogScript::shown().size(), 1u);  // the message, no save dialog
        EXPECT_EQ(vx::beepCount(), 1);
        win()->dbPopList().setListIndex(0);
        EXPECT_EQ(seen(), "page 0 | Export 6 records to XML file? | popup | Cancel | OK");
        win()->PushButton_cancel().push();
        ASSERT_TRUE(waitFor([&] { return !win(); }));

        forgetMessages();
        application->_dbPorterimportfromXML_Action();
        counted();
        win()->dbPopList1().setListIndex(odd);
        const std::string importRefused =
            "page 1 | import XML datas into database | (existing) | new | popup1 | Cancel | OK";
        EXPECT_EQ(seen(), importRefused);
        win()->PushButton_ok().push();
        EXPECT_EQ(seen(), importRefused);
        EXPECT_EQ(messages(), std::vector<std::string>{told});
        EXPECT_EQ(vx::DialogScript::shown().size(), 1u);  // the message, no open dialog
        EXPECT_EQ(vx::beepCount(), 1);
        EXPECT_FALSE(win()->phase2);
        win()->PushButton_cancel().push();
        ASSERT_TRUE(waitFor([&] { return !win(); }));
    }
}

TEST_F(PorterWindowTest, ExportOntoItsOwnCatalogueIsRefusedHoweverThePathReachesIt) {
    const vx::FileItem cat = fixture("Photos.vrx");
    fs::create_symlink(dir / "Photos.vrx", dir / "link.vrx");
    fs::create_directory_symlink(dir.path(), dir / "folderlink");
    fs::create_hard_link(dir / "Photos.vrx", dir / "hard.vrx");
    const std::vector<fs::path> choices = {dir / "Photos.vrx", dir / "link.vrx", dir / "folderlink" / "Photos.vrx",
                                           dir / "hard.vrx"};
    for (const fs::path& chosen : choices) {
        SCOPED_TRACE(chosen.string());
        vx::DialogScript::start();
        vx::resetBeepCount();
        application->_dbPorterexporttoXML_Action();
        counted();
        win()->dbPopList().setListIndex(0);
        vx::DialogScript::push(vx::DialogScript::Reply::choose(chosen.string()));
        win()->PushButton_ok().push();
        EXPECT_FALSE(win()->xp);
        EXPECT_EQ(messages(), std::vector<std::string>{"A catalogue cannot be exported onto itself"});
        EXPECT_EQ(vx::beepCount(), 1);
        win()->PushButton_cancel().push();
        ASSERT_TRUE(waitFor([&] { return !win(); }));
    }
    EXPECT_EQ(count(cat, "paths"), 6);
}

TEST_F(PorterWindowTest, ImportIntoNewTakesTheCreatedCatalogueOrDoesNothing) {
    const vx::FileItem cat = fixture();
    exportTo(cat, dir / "f.xml", true);
    forgetMessages();
    application->_dbPorterimportfromXML_Action();
    counted();
    win()->importOption(1).setValue(true);
    // The new catalogue's save dialog cancelled: no open dialog, nothing imported.
    win()->PushButton_ok().push();
    EXPECT_EQ(vx::DialogScript::shown().size(), 1u);
    EXPECT_EQ(application->databases.size(), 1u);

    vx::DialogScript::push(vx::DialogScript::Reply::choose((dir / "New.vrx").string()));
    vx::DialogScript::push(vx::DialogScript::Reply::choose((dir / "f.xml").string()));
    win()->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return win() && win()->finished; }));
    ASSERT_EQ(application->databases.size(), 2u);
    EXPECT_EQ(count(application->databases[1], "paths"), 6);
    EXPECT_EQ(vx::DialogScript::shown()[2].left, vx::gfs::dialogTopLeft().first);
}

// An export replaces its destination only with a complete file: a stop after row k
// leaves the old file as it was and nothing beside it; a finished export replaces it,
// keeping its permissions, and through a symbolic link replaces the file it leads to.
TEST_F(PorterWindowTest, StoppedExportLeavesTheOldFileAndAFinishedOneReplacesIt) {
    const vx::FileItem cat = fixture();
    const fs::path out = dir / "part.xml";
    const std::string old = "the export of last week\n";
    vxtest::writeFile(out, old);
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = entries();

    vxtest::TimeSlice slice(std::chrono::microseconds(0));  // a switch after every row
    application->_dbPorterexporttoXML_Action();
    counted();
    win()->dbPopList().setListIndex(0);
    vx::DialogScript::push(vx::DialogScript::Reply::choose(out.string()));
    win()->PushButton_ok().push();
    auto xp = win()->xp;
    ASSERT_TRUE(waitFor([&] { return xp->rowCount >= 2; }));
    // While it runs the window stays: the window manager's close is refused.
    EXPECT_FALSE(managerClose());
    win()->PushButton_ok().push();  // OK stops an export
    ASSERT_TRUE(waitFor([&] { return !win(); }));
    EXPECT_FALSE(xp->completed);
    EXPECT_LT(xp->rowCount, 6);
    EXPECT_EQ(vxtest::readFile(out), old);
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(messages().empty());

    exportTo(cat, out, true);
    EXPECT_EQ(vxtest::readFile(out), joinLines(kGoldenXml));
    EXPECT_EQ(fs::status(out).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(), before);

    fs::create_symlink(out, dir / "link.txt");
    vxtest::writeFile(out, old);
    exportTo(cat, dir / "link.txt", false);
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(vxtest::readFile(out), joinLines(kGoldenTxt));
}

TEST_F(PorterWindowTest, StoppedImportKeepsTheRowsStoredBeforeTheStop) {
    const vx::FileItem cat = fixture();
    exportTo(cat, dir / "f.xml", true);
    forgetMessages();
    vxtest::TimeSlice slice(std::chrono::microseconds(0));  // a switch after every line
    const vx::FileItem into = catalogue("Into.vrx");
    application->_dbPorterimportfromXML_Action();
    counted();
    win()->dbPopList1().setListIndex(1);
    vx::DialogScript::push(vx::DialogScript::Reply::choose((dir / "f.xml").string()));
    win()->PushButton_ok().push();
    auto ip = win()->ip;
    ASSERT_TRUE(waitFor([&] { return ip->rowCount >= 3; }));
    pressEscape();  // Escape stops an import
    ASSERT_TRUE(waitFor([&] { return !win(); }));
    EXPECT_EQ(count(into, "paths") + count(into, "disks"), ip->rowCount);
    EXPECT_LT(ip->rowCount, 4);
    EXPECT_FALSE(application->dbaction);
}

TEST_F(PorterWindowTest, TheEndOfTheSessionStopsARunningExport) {
    const vx::FileItem cat = fixture();
    vxtest::TimeSlice slice(std::chrono::microseconds(0));
    application->_dbPorterexporttoTXT_Action();
    counted();
    win()->dbPopList().setListIndex(0);
    vx::DialogScript::push(vx::DialogScript::Reply::choose((dir / "part.txt").string()));
    win()->PushButton_ok().push();
    auto xp = win()->xp;
    ASSERT_TRUE(waitFor([&] { return xp->rowCount >= 2; }));
    win()->stopWork();
    ASSERT_TRUE(waitFor([&] { return !win(); }));
    EXPECT_FALSE(xp->completed);
    EXPECT_LT(xp->rowCount, 6);
    EXPECT_FALSE(application->dbaction);
}

} // namespace
