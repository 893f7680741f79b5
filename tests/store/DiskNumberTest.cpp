// New disks' numbers when several programs list into one catalogue at the same moment:
// every listing takes a number no other one has, in the write-ahead log (as listings
// run) and in the rollback journal.
#include "StoreFixture.h"

#include "store/CatalogueWriter.h"

#include <set>
#include <sys/wait.h>
#include <unistd.h>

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
            int ready[2], go[2], numbers[2];
            ASSERT_EQ(::pipe(ready), 0);
            ASSERT_EQ(::pipe(go), 0);
            ASSERT_EQ(::pipe(numbers), 0);
            std::vector<pid_t> children;
            for (int k = 0; k < kPrograms; ++k) {
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    SqlDatabase db;
                    db.setDatabasePath(file.string());
                    // As a listing: into the log when the catalogue lets it, else in the
                    // rollback journal.
                    bool ok = db.Connect();
                    if (ok && log)
                        gfs::enterWriteAheadLog(db);
                    (void)!::write(ready[1], "r", 1);
                    char start = 0;
                    (void)!::read(go[0], &start, 1);
                    DatabaseRecord disk;
                    disk.Column("dname", "program " + std::to_string(k));
                    BusyWait busy;
                    const std::optional<std::int64_t> number = ok ? gfs::writeNewDisk(db, disk, busy, {}) : std::nullopt;
                    // Its rows, written under the number it took while the others write theirs.
                    for (int i = 0; number && ok && i < 3; ++i) {
                        DatabaseRecord row;
                        row.Column("ppath", "/program " + std::to_string(k) + "/");
                        row.Column("name", "f" + std::to_string(i));
                        row.IntegerColumn("itype", 0);
                        row.ValueColumn("disk", *number);
                        while (!(ok = db.InsertRecord("paths", row)) && db.busy() && busy.again()) {
                        }
                    }
                    // The number taken, or the failure's code, negative.
                    const std::int64_t told = number && ok ? *number : -db.ErrorCode() - 1000;
                    (void)!::write(numbers[1], &told, sizeof told);
                    db.Close();
                    ::_exit(0);
                }
                children.push_back(child);
            }
            for (int k = 0; k < kPrograms; ++k) {
                char r = 0;
                ASSERT_EQ(::read(ready[0], &r, 1), 1);
            }
            const std::string starts(kPrograms, 'g');
            ASSERT_EQ(::write(go[1], starts.data(), starts.size()), static_cast<ssize_t>(starts.size()));
            for (int k = 0; k < kPrograms; ++k) {
                std::int64_t number = 0;
                ASSERT_EQ(::read(numbers[0], &number, sizeof number), static_cast<ssize_t>(sizeof number));
                taken.push_back(number);
            }
            for (const pid_t child : children) {
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
            }
            for (int fd : {ready[0], ready[1], go[0], go[1], numbers[0], numbers[1]})
                ::close(fd);
        }
        // Every number once, from 1 on, and each disk's rows its own.
        const std::set<std::int64_t> distinct(taken.begin(), taken.end());
        EXPECT_EQ(distinct.size(), taken.size());
        EXPECT_EQ(*distinct.begin(), 1);
        EXPECT_EQ(*distinct.rbegin(), kPrograms * kRounds);
        SqlDatabase db;
        db.setDatabasePath(file.string());
        ASSERT_TRUE(db.Connect());
        auto shared = db.SQLSelect("SELECT COUNT(*) FROM (SELECT disk FROM disks GROUP BY disk HAVING COUNT(*) > 1)");
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->IdxField(1).IntegerValue(), 0);
        shared.reset();
        auto mixed = db.SQLSelect("SELECT COUNT(*) FROM paths JOIN disks USING (disk) "
                                  "WHERE ppath <> '/' || dname || '/'");
        ASSERT_NE(mixed, nullptr);
        EXPECT_EQ(mixed->IdxField(1).IntegerValue(), 0);
    }
}

} // namespace
