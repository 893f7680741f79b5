// The log's copier beside a writer in the write-ahead log: it copies committed rows into
// the catalogue while the writer goes on, never refuses the writer a commit, and after
// drain leaves an empty log and the catalogue free to leave the log.
#include "StoreFixture.h"

#include "store/CatalogueWriter.h"
#include "store/LogCheckpointer.h"

#include <chrono>
#include <thread>

using namespace vx;
using namespace storetest;

namespace {

class LogCheckpointerTest : public StoreTest {
protected:
    // A writer connection in the log with its own copies off, as the listing runs.
    void openWriter(const fs::path& file) {
        writer.setDatabasePath(file.string());
        ASSERT_TRUE(writer.Connect());
        ASSERT_TRUE(gfs::enterWriteAheadLog(writer));
        ASSERT_TRUE(writer.SQLExecute("PRAGMA wal_autocheckpoint=0"));
    }
    // `commits` transactions of `rows` rows each; every commit must go through at once.
    void write(int commits, int rows) {
        for (int c = 0; c < commits; ++c) {
            ASSERT_TRUE(writer.BeginTransaction());
            for (int r = 0; r < rows; ++r) {
                DatabaseRecord rec;
                rec.Column("ppath", "/folder " + std::to_string(c) + "/");
                rec.Column("name", "item " + std::to_string(written));
                rec.IntegerColumn("itype", 0);
                rec.IntegerColumn("disk", 1);
                ASSERT_TRUE(writer.InsertRecord("paths", rec));
                ++written;
            }
            ASSERT_TRUE(writer.Commit()) << writer.ErrorMessage();
        }
    }
    template <class Ready> static bool within(std::chrono::seconds limit, Ready ready) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!ready()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    SqlDatabase writer;
    int written = 0;
};

TEST_F(LogCheckpointerTest, CopiesTheLogWhileTheWriterCommitsAndEmptiesItWhenDrained) {
    const fs::path file = dir / "cat.vrx";
    makeCatalogue(file);
    openWriter(file);
    const auto sizeBefore = fs::file_size(file);
    auto copier = gfs::LogCheckpointer::start(file.string());
    ASSERT_TRUE(copier);

    // With the writer's own copies off, only the copier can carry rows into the file.
    write(40, 500);
    EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return fs::file_size(file) > sizeBefore; }));
    write(40, 500);  // the writer is not held up by the copies made meanwhile

    copier->drain();
    ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return copier->drained(); }));
    EXPECT_EQ(fs::file_size(fs::path(file.string() + "-wal")), 0u);
    copier.reset();

    bool synced = false;
    EXPECT_TRUE(gfs::leaveWriteAheadLog(writer, synced));
    EXPECT_TRUE(synced);
    writer.Close();
    EXPECT_FALSE(fs::exists(file.string() + "-wal"));
    EXPECT_EQ(rows(file, "SELECT count(*), count(DISTINCT name) FROM paths"),
              (std::vector<std::vector<std::string>>{{std::to_string(written), std::to_string(written)}}));
}

TEST_F(LogCheckpointerTest, StoppedWithoutDrainLeavesTheEndStepsToTheWriter) {
    const fs::path file = dir / "cat.vrx";
    makeCatalogue(file);
    openWriter(file);
    auto copier = gfs::LogCheckpointer::start(file.string());
    ASSERT_TRUE(copier);
    write(10, 500);
    copier.reset();  // a stop in the middle: no wait, no lost row

    bool synced = false;
    EXPECT_TRUE(gfs::leaveWriteAheadLog(writer, synced));
    writer.Close();
    EXPECT_EQ(rows(file, "SELECT count(*) FROM paths"), (std::vector<std::vector<std::string>>{{"5000"}}));
}

TEST_F(LogCheckpointerTest, NoCopierWithoutACatalogue) {
    EXPECT_FALSE(gfs::LogCheckpointer::start((dir / "missing.vrx").string()));
}

} // namespace
