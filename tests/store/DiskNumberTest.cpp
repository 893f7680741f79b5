// New disks' numbers: when several programs list into one catalogue at the same moment
// every listing takes a number no other one has, in the write-ahead log (as listings
// run) and in the rollback journal; a number that is no number (text, a blob) never
// makes a new disk share one; and a long writer takes its disks' numbers inside its open
// transaction.
#include "StoreFixture.h"

#include "store/CatalogueWriter.h"
#include "support/ListingPrograms.h"

#include <algorithm>
#include <numeric>
#include <string_view>

using namespace vx;
using namespace storetest;

namespace {

class DiskNumberTest : public StoreTest {};

TEST_F(DiskNumberTest, ProgramsListingAtOnceNeverShareADiskNumber) {
    constexpr int kPrograms = 8;
    constexpr int kRounds = 4;
    for (const bool log : {true, false}) {
        SCOPED_TRACE(log ? "write-ahead log" : "rollback journal");
        const fs::path file = dir / (log ? "log.vrx" : "rollback.vrx");
        makeCatalogue(file);
        std::vector<std::int64_t> taken;
        for (int round = 0; round < kRounds; ++round) {
            vxtest::ListingPrograms programs(file, kPrograms, log, "round " + std::to_string(round));
            ASSERT_TRUE(programs.started(kPrograms));
            ASSERT_TRUE(programs.go());
            const std::vector<std::int64_t> numbers = programs.numbers();
            ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kPrograms));
            taken.insert(taken.end(), numbers.begin(), numbers.end());
        }
        // Every number once, from 1 on, and each disk's rows its own.
        std::sort(taken.begin(), taken.end());
        std::vector<std::int64_t> expected(kPrograms * kRounds);
        std::iota(expected.begin(), expected.end(), 1);
        EXPECT_EQ(taken, expected);
        const vxtest::DiskMixing mixing = vxtest::diskMixing(file);
        EXPECT_EQ(mixing.sharedNumbers, 0);
        EXPECT_EQ(mixing.strayRows, 0);
    }
}

// A catalogue whose `disks` holds numbers that are no whole numbers, as a hand-edited
// one or another program's may: text and blobs count for nothing (they sort above every
// number), a fraction counts as the whole number above it. A listing's new disk and an
// import's take a number above every number and one no disk has.
TEST_F(DiskNumberTest, ANewNumberIsAboveEveryNumericNumberAndNoneInUse) {
    struct Case {
        const char* label;
        std::vector<std::string> numbers;  // the disks already there, as SQL values
        std::int64_t next;
    };
    const std::vector<Case> cases = {
        {"text", {"1", "'x'"}, 2},
        {"a blob", {"1", "x'07'"}, 2},
        {"text beginning with a larger number", {"1", "'9 disks'", "3"}, 4},
        {"only text", {"'a'"}, 1},
        {"a fraction", {"1", "2.5"}, 3},
        {"none and null", {"NULL", "4"}, 5},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const bool import : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (import ? ", import" : ", listing"));
            const vx::FileItem cat = makeCatalogue(dir / ("n" + std::to_string(n++) + ".vrx"));
            vx::SqlDatabase db;
            db.DatabaseFile(cat);
            ASSERT_TRUE(db.Connect());
            for (const std::string& number : c.numbers)
                ASSERT_TRUE(db.SQLExecute("INSERT INTO disks (disk, dname) VALUES (" + number + ", 'there')"));
            vx::DatabaseRecord disk;
            disk.Column("dname", "new");
            std::optional<std::int64_t> number;
            if (import) {
                vx::gfs::CatalogueWriter writer(db);
                number = writer.newDisk(disk, {}, {});
                EXPECT_TRUE(writer.finish());
            } else {
                vx::BusyWait busy;
                number = vx::gfs::writeNewDisk(db, disk, busy, {});
            }
            EXPECT_EQ(number, c.next) << db.ErrorMessage();
            auto holders = db.SQLSelect("SELECT COUNT(*) FROM disks WHERE disk = ?", {c.next});
            ASSERT_TRUE(holders);
            EXPECT_EQ(holders->IdxField(1).IntegerValue(), 1);
        }
    }
}

// A long writer takes the numbers of many disks inside its one open transaction, which
// holds the write lock from its start: the disks' numbers are read once, and again only
// after another connection has committed; nothing is committed per disk.
TEST_F(DiskNumberTest, AWriterTakesManyNumbersInItsOpenTransactionAndSeesOtherWritersBetween) {
    for (const bool log : {true, false}) {
        SCOPED_TRACE(log ? "write-ahead log" : "rollback journal");
        const vx::FileItem cat = makeCatalogue(dir / (log ? "log.vrx" : "rollback.vrx"));
        int reads = 0, commits = 0;
        vx::detail::statementWatch() = [&](std::string_view sql) {
            reads += sql.find("FROM disks") != std::string_view::npos;
            commits += sql.starts_with("COMMIT");
        };
        vx::SqlDatabase db;
        db.DatabaseFile(cat);
        ASSERT_TRUE(db.Connect());
        vx::SqlDatabase other;
        other.DatabaseFile(cat);
        ASSERT_TRUE(other.Connect());
        vx::gfs::CatalogueWriter writer(db);
        if (log) {
            ASSERT_TRUE(writer.useWriteAheadLog());
        }
        ASSERT_TRUE(other.SQLExecute("INSERT INTO disks (disk, dname) VALUES (1, 'earlier')"));
        reads = commits = 0;

        auto newDisk = [&] {
            vx::DatabaseRecord disk;
            disk.Column("dname", "imported");
            const std::optional<std::int64_t> number = writer.newDisk(disk, {}, {});
            vx::DatabaseRecord row;
            row.Column("name", "r");
            row.ValueColumn("disk", number.value_or(0));
            EXPECT_TRUE(writer.insert("paths", row));
            return number.value_or(0);
        };
        for (std::int64_t k = 2; k <= 200; ++k)
            ASSERT_EQ(newDisk(), k);
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(commits, 0);
        // The writer's transaction holds the catalogue: another writer has to wait.
        EXPECT_FALSE(other.SQLExecute("INSERT INTO disks (disk, dname) VALUES (500, 'other')"));
        EXPECT_TRUE(other.busy());

        ASSERT_TRUE(writer.atSwitch());
        EXPECT_EQ(newDisk(), 201);  // nobody wrote meanwhile: nothing to read again
        EXPECT_EQ(reads, 1);
        ASSERT_TRUE(writer.atSwitch());
        ASSERT_TRUE(other.SQLExecute("INSERT INTO disks (disk, dname) VALUES (300, 'other')"));
        EXPECT_EQ(newDisk(), 301);
        EXPECT_EQ(reads, 2);
        ASSERT_TRUE(writer.finish());
        vx::detail::statementWatch() = nullptr;

        auto shared = db.SQLSelect("SELECT COUNT(*) FROM (SELECT disk FROM disks GROUP BY disk HAVING COUNT(*) > 1)");
        ASSERT_TRUE(shared);
        EXPECT_EQ(shared->IdxField(1).IntegerValue(), 0);
        auto stray = db.SQLSelect("SELECT COUNT(*) FROM paths WHERE disk NOT IN (SELECT disk FROM disks)");
        ASSERT_TRUE(stray);
        EXPECT_EQ(stray->IdxField(1).IntegerValue(), 0);
    }
}

} // namespace
