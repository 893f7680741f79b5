#include "platform/Exceptions.h"
#include "platform/SqlDatabase.h"

#include "platform/Thread.h"
#include "support/TestSupport.h"
#include "support/ThreadSupport.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vx::DatabaseRecord;
using vx::RecordSet;
using vx::SqlDatabase;
using vx::SqlValue;

constexpr const char* kPathsTable =
    "CREATE TABLE paths(ppath varchar, name varchar, itype integer, disk integer, size double, "
    "dcr double, dmd double, vis integer, mt varchar, mc varchar)";

class SqlDatabaseTest : public ::testing::Test {
protected:
    vxtest::TempDir dir;

    std::string file(const std::string& name) const { return (dir / name).string(); }

    // A connected catalogue with an empty paths table.
    SqlDatabase catalogue(const std::string& name = "cat.vrx") {
        SqlDatabase db;
        db.setDatabasePath(file(name));
        EXPECT_TRUE(db.CreateDatabaseFile()) << db.ErrorMessage();
        EXPECT_TRUE(db.SQLExecute(kPathsTable)) << db.ErrorMessage();
        return db;
    }

    static SqlDatabase open(const std::string& path) {
        SqlDatabase db;
        db.setDatabasePath(path);
        EXPECT_TRUE(db.Connect()) << db.ErrorMessage();
        return db;
    }

    static std::int64_t count(SqlDatabase& db, const std::string& sql = "SELECT COUNT(*) FROM paths") {
        auto rs = db.SQLSelect(sql);
        EXPECT_NE(rs, nullptr) << db.ErrorMessage();
        return rs ? rs->IdxField(1).IntegerValue() : -1;
    }

    // The names of the `paths` rows that meet `where`, in rowid order.
    static std::vector<std::string> namesWhere(SqlDatabase& db, const std::string& where) {
        std::vector<std::string> out;
        auto rs = db.SQLSelect("SELECT name FROM paths WHERE " + where + " ORDER BY rowid");
        EXPECT_NE(rs, nullptr) << db.ErrorMessage();
        for (; rs && !rs->Eof(); rs->MoveNext())
            out.push_back(rs->IdxField(1).StringValue());
        return out;
    }

    // A writer killed in the write-ahead log of the catalogue `name` after `rows` rows:
    // nothing closed, nothing copied back.
    void killWriterInTheLog(const std::string& name, int rows) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SqlDatabase db;
            db.setDatabasePath(file(name));
            bool ok = db.Connect() &&
                      db.SQLExecute("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; PRAGMA synchronous=OFF");
            for (int i = 0; ok && i < rows; ++i)
                ok = db.InsertRecord("paths", pathRow("n" + std::to_string(i)));
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_TRUE(fs::exists(file(name + "-wal")));
    }

    static DatabaseRecord pathRow(const std::string& name, int disk = 1) {
        DatabaseRecord r;
        r.Column("ppath", "/data/");
        r.Column("name", name);
        r.IntegerColumn("itype", 0);
        r.IntegerColumn("disk", disk);
        r.DoubleColumn("size", 4096.0);
        return r;
    }
};

TEST_F(SqlDatabaseTest, ConnectToMissingFileFailsAndCreatesNothing) {
    SqlDatabase db;
    db.setDatabasePath(file("missing.vrx"));
    EXPECT_FALSE(db.Connect());
    EXPECT_TRUE(db.Error());
    EXPECT_FALSE(db.ErrorMessage().empty());
    EXPECT_FALSE(fs::exists(dir / "missing.vrx"));
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // Names SQLite would take for a scratch database or a URI are plain (missing) files.
    for (const char* odd : {"", ":memory:", "file:vx-uri-probe.vrx?mode=rwc"}) {
        SCOPED_TRACE(odd);
        SqlDatabase none;
        none.setDatabasePath(odd);
        EXPECT_FALSE(none.Connect());
        EXPECT_EQ(none.SQLSelect("SELECT 1"), nullptr);
        EXPECT_TRUE(none.Error());
    }
    EXPECT_FALSE(fs::exists("vx-uri-probe.vrx"));
    fs::remove("vx-uri-probe.vrx");
}

TEST_F(SqlDatabaseTest, TextFileNamedLikeACatalogueFailsCleanly) {
    const std::string text = "this is a text file, not a catalogue\nsecond line\n";
    vxtest::writeFile(dir / "x.vrx", text);
    SqlDatabase db;
    db.setDatabasePath(file("x.vrx"));
    EXPECT_FALSE(db.Connect());
    EXPECT_TRUE(db.Error());
    EXPECT_EQ(db.ErrorCode(), 26);  // not a database
    EXPECT_FALSE(db.isConnected());
    EXPECT_EQ(db.SQLSelect("SELECT * FROM paths"), nullptr);
    EXPECT_FALSE(db.InsertRecord("paths", pathRow("a")));
    EXPECT_EQ(vxtest::readFile(dir / "x.vrx"), text);
}

TEST_F(SqlDatabaseTest, CreateDatabaseFileNeverOverwrites) {
    vxtest::writeFile(dir / "old.vrx", "keep me");
    SqlDatabase db;
    db.setDatabasePath(file("old.vrx"));
    EXPECT_FALSE(db.CreateDatabaseFile());
    EXPECT_TRUE(db.Error());
    EXPECT_EQ(vxtest::readFile(dir / "old.vrx"), "keep me");

    SqlDatabase fresh;
    fresh.setDatabasePath(file("new.vrx"));
    ASSERT_TRUE(fresh.CreateDatabaseFile());
    EXPECT_FALSE(fresh.Error());
    EXPECT_TRUE(fresh.isConnected());
    fresh.Close();
    EXPECT_TRUE(open(file("new.vrx")).isConnected());
}

TEST_F(SqlDatabaseTest, WriteIntoReadOnlyCatalogueSetsTheErrorFlag) {
    {
        SqlDatabase db = catalogue();
        ASSERT_TRUE(db.InsertRecord("paths", pathRow("a")));
    }
    vxtest::WriteProtect lock(dir / "cat.vrx");
    if (!lock.ok())
        GTEST_SKIP() << vxtest::WriteProtect::kSkipReason;

    SqlDatabase db;
    db.setDatabasePath(file("cat.vrx"));
    if (!db.Connect()) {
        EXPECT_TRUE(db.Error());
        return;
    }
    EXPECT_EQ(count(db), 1);
    EXPECT_FALSE(db.InsertRecord("paths", pathRow("b")));
    EXPECT_TRUE(db.Error());
    EXPECT_FALSE(db.SQLExecute("DELETE FROM paths"));
    EXPECT_TRUE(db.Error());
    ASSERT_TRUE(db.BeginTransaction());
    EXPECT_FALSE(db.InsertRecord("paths", pathRow("c")));
    db.Close();
    SqlDatabase check = open(file("cat.vrx"));
    EXPECT_EQ(count(check), 1);
}

// A writer killed in the write-ahead log leaves its rows in the log; the next connection
// that is alone with the file takes it back to the rollback journal with every row, and
// one that is not leaves it to the connection that has it open.
TEST_F(SqlDatabaseTest, AConnectionAloneWithAFileLeftInTheLogTakesItBack) {
    catalogue().Close();
    killWriterInTheLog("cat.vrx", 200);

    {
        // As a listing: it switches after connecting, and holds the log from its first read.
        SqlDatabase writer = open(file("cat.vrx"));
        ASSERT_TRUE(writer.SQLExecute("PRAGMA journal_mode=WAL; SELECT COUNT(*) FROM sqlite_master"));
        SqlDatabase other = open(file("cat.vrx"));
        auto mode = other.SQLSelect("PRAGMA journal_mode");
        ASSERT_TRUE(mode);
        EXPECT_EQ(mode->IdxField(1).StringValue(), "wal");
        EXPECT_EQ(count(other), 200);
        EXPECT_TRUE(fs::exists(file("cat.vrx-wal")));
    }
    SqlDatabase alone = open(file("cat.vrx"));
    auto mode = alone.SQLSelect("PRAGMA journal_mode");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->IdxField(1).StringValue(), "delete");
    EXPECT_EQ(count(alone), 200);
    EXPECT_FALSE(alone.Error());
    alone.Close();
    EXPECT_FALSE(fs::exists(file("cat.vrx-wal")));
    EXPECT_FALSE(fs::exists(file("cat.vrx-shm")));
}

// Connections opened together on a catalogue left in the write-ahead log, on threads of
// one program or in programs of their own: while one takes the file back to the rollback
// journal (or recovers the log, or copies it into the file as it closes) the others are
// shut out for a moment, and they wait for it rather than fail as busy. Every one reads
// every row.
TEST_F(SqlDatabaseTest, ConnectionsOpenedTogetherOnAFileLeftInTheLogWaitForItsHousekeeping) {
    catalogue("left.vrx").Close();
    killWriterInTheLog("left.vrx", 300);
    constexpr int kRounds = 15;
    constexpr int kConnections = 4;
    // What one connection read: the rows it counted, or where and why it failed.
    const auto readAll = [](const std::string& path) -> std::string {
        SqlDatabase db;
        db.setDatabasePath(path);
        if (!db.Connect())
            return "connect: " + db.ErrorMessage();
        auto rs = db.SQLSelect("SELECT COUNT(*) FROM paths");
        return rs ? std::to_string(rs->IdxField(1).IntegerValue()) : "read: " + db.ErrorMessage();
    };
    for (const bool processes : {false, true}) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE((processes ? "processes, round " : "threads, round ") + std::to_string(round));
            const std::string name = (processes ? "p" : "t") + std::to_string(round) + ".vrx";
            fs::copy_file(file("left.vrx"), file(name));
            fs::copy_file(file("left.vrx-wal"), file(name + "-wal"));
            std::vector<std::string> read(kConnections);
            if (processes) {
                std::vector<pid_t> children;
                for (int k = 0; k < kConnections; ++k) {
                    const pid_t child = ::fork();
                    ASSERT_GE(child, 0);
                    if (child == 0)
                        ::_exit(readAll(file(name)) == "300" ? 0 : 1);
                    children.push_back(child);
                }
                for (int k = 0; k < kConnections; ++k) {
                    int status = 0;
                    ASSERT_EQ(::waitpid(children[static_cast<std::size_t>(k)], &status, 0), children[static_cast<std::size_t>(k)]);
                    read[static_cast<std::size_t>(k)] = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "300" : "failed";
                }
            } else {
                std::atomic<int> started{0};
                std::vector<std::thread> threads;
                for (int k = 0; k < kConnections; ++k) {
                    threads.emplace_back([&, k] {
                        ++started;
                        while (started.load() < kConnections) {
                        }
                        read[static_cast<std::size_t>(k)] = readAll(file(name));
                    });
                }
                for (std::thread& t : threads)
                    t.join();
            }
            EXPECT_EQ(read, std::vector<std::string>(kConnections, "300"));
        }
    }
    // A busy file that is no log's housekeeping is still an error.
    SqlDatabase holder = open(file("left.vrx"));
    ASSERT_TRUE(holder.SQLExecute("BEGIN EXCLUSIVE"));
    SqlDatabase shutOut;
    shutOut.setDatabasePath(file("left.vrx"));
    EXPECT_FALSE(shutOut.Connect());
    EXPECT_TRUE(shutOut.busy());
}

// A catalogue that another program holds (exclusive locking mode, in the rollback journal
// or in the write-ahead log, with or without its shared-memory index) is reported as busy
// within about a second: the wait for the log's housekeeping would have kept the window
// 30 s.
TEST_F(SqlDatabaseTest, ACatalogueAnotherProgramHoldsIsReportedAtOnce) {
    struct Case {
        const char* what;
        const char* hold;  // run by the other program, which then holds the file until told
    };
    const std::vector<Case> cases = {
        {"rollback journal", "PRAGMA locking_mode=EXCLUSIVE; BEGIN; UPDATE paths SET size=1; COMMIT"},
        {"log, exclusive from the start",
         "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; BEGIN; UPDATE paths SET size=1; COMMIT"},
        {"log, exclusive after using its index",
         "PRAGMA journal_mode=WAL; SELECT COUNT(*) FROM paths; PRAGMA locking_mode=EXCLUSIVE; "
         "BEGIN; UPDATE paths SET size=1; COMMIT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string(c.what) + ".vrx";
        {
            SqlDatabase db = catalogue(name);
            ASSERT_TRUE(db.InsertRecord("paths", pathRow("a")));
        }
        int toParent[2], toChild[2];
        ASSERT_EQ(::pipe(toParent), 0);
        ASSERT_EQ(::pipe(toChild), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SqlDatabase db;
            db.setDatabasePath(file(name));
            const char held = db.Connect() && db.SQLExecute(c.hold) ? 'y' : 'n';
            (void)!::write(toParent[1], &held, 1);
            char done = 0;
            (void)!::read(toChild[0], &done, 1);  // sleeps, holding the file, until told
            ::_exit(0);
        }
        char held = 0;
        ASSERT_EQ(::read(toParent[0], &held, 1), 1);
        ASSERT_EQ(held, 'y');

        SqlDatabase shutOut;
        shutOut.setDatabasePath(file(name));
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_FALSE(shutOut.Connect());
        const auto took = std::chrono::steady_clock::now() - asked;
        EXPECT_TRUE(shutOut.busy()) << shutOut.ErrorMessage();
        // A generous bound: the report comes within about a second, the housekeeping's wait
        // would take 30 s.
        EXPECT_LT(took, std::chrono::seconds(3));

        const char done = 'x';
        ASSERT_EQ(::write(toChild[1], &done, 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
            ::close(fd);
        SqlDatabase after = open(file(name));
        EXPECT_EQ(count(after), 1);
    }
}

// The wait covers the new connection's first statement, as its open: here a connection of
// this program holds the catalogue in the log, as its switch back out of the log or its
// last copy into the file does, from just after the other one opened until that one
// waits. On the GUI thread the event loop goes on meanwhile (a timer fires), without
// user input.
TEST_F(SqlDatabaseTest, TheFirstStatementWaitsOutTheHousekeepingAndTheWindowsGoOn) {
    for (const bool connectFirst : {true, false}) {
        SCOPED_TRACE(connectFirst ? "first statement" : "open");
        const std::string name = connectFirst ? "first.vrx" : "open.vrx";
        {
            SqlDatabase db = catalogue(name);
            for (int i = 0; i < 5; ++i)
                ASSERT_TRUE(db.InsertRecord("paths", pathRow("n" + std::to_string(i))));
        }
        SqlDatabase reader;
        reader.setDatabasePath(file(name));
        if (connectFirst) {
            ASSERT_TRUE(reader.Connect());
        }

        std::atomic<int> stage{0};  // 1: holding, 2: letting go
        // The holder lets go once the reader waits (the event loop turns only inside its
        // wait, so a timer's tick tells), or once the reader has given up.
        std::atomic<bool> letGo{false};
        const auto release = [&] {
            letGo = true;
            letGo.notify_one();
        };
        std::thread housekeeper([&] {
            SqlDatabase db;
            db.setDatabasePath(file(name));
            const bool held = db.Connect() && db.SQLExecute("PRAGMA journal_mode=WAL; PRAGMA locking_mode=EXCLUSIVE; "
                                                            "BEGIN; UPDATE paths SET size=2; COMMIT");
            stage = held ? 1 : 2;
            stage.notify_one();
            letGo.wait(false);
            stage = 2;
            db.Close();
        });
        stage.wait(0);
        bool ticked = false;
        QObject ticking;
        QTimer::singleShot(50, &ticking, [&] {
            ticked = true;
            release();
        });

        const bool connected = connectFirst || reader.Connect();
        EXPECT_TRUE(connected) << reader.ErrorMessage();
        const std::int64_t rows = connected ? count(reader) : -1;
        const int stageAfter = stage.load();
        release();
        housekeeper.join();
        EXPECT_EQ(rows, 5);
        EXPECT_EQ(stageAfter, 2);  // it waited for the holder to let go
        EXPECT_TRUE(ticked);
    }
}

TEST_F(SqlDatabaseTest, CloseKeepsAutocommitAndOpenTransactionWrites) {
    for (bool explicitClose : {true, false}) {
        SCOPED_TRACE(explicitClose ? "Close()" : "destructor");
        const std::string name = explicitClose ? "a.vrx" : "b.vrx";
        {
            SqlDatabase db = catalogue(name);
            ASSERT_TRUE(db.InsertRecord("paths", pathRow("autocommitted")));
            ASSERT_TRUE(db.SQLExecute("INSERT INTO paths(name) VALUES ('executed')"));
            ASSERT_TRUE(db.BeginTransaction());
            EXPECT_TRUE(db.inTransaction());
            for (int i = 0; i < 50; ++i)
                ASSERT_TRUE(db.InsertRecord("paths", pathRow("in transaction " + std::to_string(i))));
            if (explicitClose) {
                db.Close();
                EXPECT_FALSE(db.Error());
                EXPECT_FALSE(db.isConnected());
            }
        }
        SqlDatabase again = open(file(name));
        EXPECT_EQ(count(again), 52);
    }
}

TEST_F(SqlDatabaseTest, QuotesAndPercentRoundTripAsData) {
    SqlDatabase db = catalogue();
    const std::string nasty = "it's 100% \"done\"; DROP TABLE paths; --";
    ASSERT_TRUE(db.InsertRecord("paths", pathRow(nasty, 1)));
    ASSERT_TRUE(db.SQLExecute("INSERT INTO paths(name, disk) VALUES (?, ?)", {nasty, std::int64_t{2}}));
    ASSERT_TRUE(db.InsertRecord("paths", pathRow("it_s 100x", 3)));

    auto rs = db.SQLSelect("SELECT name, disk FROM paths WHERE name = ? ORDER BY disk", {nasty});
    ASSERT_NE(rs, nullptr) << db.ErrorMessage();
    for (int disk : {1, 2}) {
        ASSERT_FALSE(rs->Eof());
        EXPECT_EQ(rs->Field("name").StringValue(), nasty);
        EXPECT_EQ(rs->Field("disk").IntegerValue(), disk);
        rs->MoveNext();
    }
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(count(db), 3);

    EXPECT_FALSE(db.SQLExecute("INSERT INTO paths(name) VALUES (?)", {}));  // parameter count checked
    EXPECT_EQ(db.ErrorCode(), 25);
}

TEST_F(SqlDatabaseTest, FieldsAreKnownBeforeAnyRowAndCountFromOne) {
    SqlDatabase db = catalogue();
    const std::vector<std::string> names = {"ppath", "name", "itype", "disk", "size",
                                            "dcr",   "dmd",  "vis",   "mt",   "mc"};
    auto rs = db.SQLSelect("SELECT * FROM paths WHERE name=' '");
    ASSERT_NE(rs, nullptr) << db.ErrorMessage();
    EXPECT_TRUE(rs->Eof());
    ASSERT_EQ(rs->FieldCount(), 10);
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(rs->IdxField(i).Name(), names[static_cast<size_t>(i - 1)]);
    EXPECT_THROW(rs->IdxField(0), vx::OutOfBoundsException);
    EXPECT_THROW(rs->IdxField(11), vx::OutOfBoundsException);
    EXPECT_THROW(rs->Field("label"), vx::NilObjectException);
    EXPECT_EQ(rs->FindField("label"), nullptr);
    EXPECT_EQ(&rs->Field("NAME"), &rs->IdxField(2));
    EXPECT_EQ(rs->IdxField(2).StringValue(), "");  // no current row

    // Names without running: a DELETE is only prepared, never run.
    ASSERT_TRUE(db.InsertRecord("paths", pathRow("stays")));
    EXPECT_EQ(db.ColumnNames("SELECT * FROM paths"), names);
    EXPECT_EQ(db.ColumnNames("DELETE FROM paths"), std::vector<std::string>{});
    EXPECT_EQ(count(db), 1);
    EXPECT_EQ(db.ColumnNames("SELECT nosuch FROM paths"), std::nullopt);
    EXPECT_TRUE(db.Error());
}

TEST_F(SqlDatabaseTest, NullReadsAsZeroAndEmptyText) {
    SqlDatabase db = catalogue();
    ASSERT_TRUE(db.SQLExecute("CREATE TABLE disks(disk integer, dname varchar)"));
    auto max = db.SQLSelect("SELECT MAX(disk) FROM disks");
    ASSERT_NE(max, nullptr);
    ASSERT_FALSE(max->Eof());
    EXPECT_TRUE(max->IdxField(1).IsNull());
    EXPECT_EQ(max->IdxField(1).IntegerValue() + 1, 1);  // the next disk number

    DatabaseRecord r;
    r.Column("name", "only a name");
    ASSERT_TRUE(db.InsertRecord("paths", r));
    auto rs = db.SQLSelect("SELECT * FROM paths");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->Field("mt").StringValue(), "");
    EXPECT_EQ(rs->Field("disk").IntegerValue(), 0);
    EXPECT_EQ(rs->Field("size").DoubleValue(), 0.0);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rs->Field("vis").Value()));
    EXPECT_EQ(rs->Field("name").StringValue(), "only a name");
}

// The copy-free text of a field reads as its StringValue for every storage class, and
// for no row at all.
TEST_F(SqlDatabaseTest, TextViewReadsAsStringValue) {
    SqlDatabase db = catalogue();
    auto rs = db.SQLSelect("SELECT 12, -1.5, 1e20, 'it''s', NULL, X'4142', ''");
    ASSERT_NE(rs, nullptr) << db.ErrorMessage();
    for (int i = 1; i <= rs->FieldCount(); ++i)
        EXPECT_EQ(rs->IdxField(i).TextView(), rs->IdxField(i).StringValue()) << i;
    EXPECT_EQ(rs->IdxField(1).TextView(), "12");
    EXPECT_EQ(rs->IdxField(4).TextView(), "it's");
    rs->MoveNext();
    EXPECT_EQ(rs->IdxField(1).TextView(), "");
}

TEST_F(SqlDatabaseTest, InsertRecordReportsBadColumnsAndRecovers) {
    SqlDatabase db = catalogue();
    DatabaseRecord bad = pathRow("x");
    bad.Column("dlabel", "no such column");
    EXPECT_FALSE(db.InsertRecord("paths", bad));
    EXPECT_TRUE(db.Error());
    EXPECT_NE(db.ErrorMessage().find("dlabel"), std::string::npos);
    EXPECT_FALSE(db.InsertRecord("nosuch", pathRow("x")));

    DatabaseRecord twice = pathRow("first");
    twice.Column("name", "second");  // a column set again keeps one value
    ASSERT_TRUE(db.InsertRecord("paths", twice));
    EXPECT_FALSE(db.Error());
    auto rs = db.SQLSelect("SELECT name, size FROM paths");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->IdxField(1).StringValue(), "second");
    EXPECT_EQ(rs->IdxField(2).DoubleValue(), 4096.0);
}

TEST_F(SqlDatabaseTest, RollbackUndoesTheTransactionAndRefusalsInsideOneAreTold) {
    SqlDatabase db = catalogue();
    ASSERT_TRUE(db.SQLExecute("INSERT INTO paths(name) VALUES ('kept')"));
    EXPECT_TRUE(db.Rollback());  // none open
    ASSERT_TRUE(db.BeginTransaction());
    ASSERT_TRUE(db.SQLExecute("INSERT INTO paths(name) VALUES ('undone')"));
    // What SQLite refuses only because a transaction is open, and what it refuses anyway.
    const struct {
        const char* sql;
        bool refusedInside;
    } statements[] = {
        {"VACUUM", true},
        {"BEGIN", true},
        {"PRAGMA synchronous=OFF", true},
        {"SELECT * FROM nowhere", false},
        {"INSERT INTO paths(nowhere) VALUES (1)", false},
    };
    for (const auto& st : statements) {
        EXPECT_FALSE(db.SQLExecute(st.sql)) << st.sql;
        EXPECT_EQ(db.refusedInTransaction(), st.refusedInside) << st.sql << ": " << db.ErrorMessage();
    }
    EXPECT_TRUE(db.inTransaction());
    EXPECT_TRUE(db.Rollback()) << db.ErrorMessage();
    EXPECT_FALSE(db.Error());
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(namesWhere(db, "1"), std::vector<std::string>{"kept"});
    // Outside a transaction the same VACUUM runs.
    EXPECT_TRUE(db.SQLExecute("VACUUM")) << db.ErrorMessage();
    EXPECT_FALSE(db.refusedInTransaction());
}

TEST_F(SqlDatabaseTest, BusyCommitKeepsTheTransactionForARetry) {
    SqlDatabase writer = catalogue();
    ASSERT_TRUE(writer.InsertRecord("paths", pathRow("before 1")));
    ASSERT_TRUE(writer.InsertRecord("paths", pathRow("before 2")));

    SqlDatabase reader = open(file("cat.vrx"));
    auto reading = reader.SQLSelect("SELECT name FROM paths");  // holds a read lock mid-way
    ASSERT_NE(reading, nullptr);
    ASSERT_FALSE(reading->Eof());

    ASSERT_TRUE(writer.BeginTransaction());
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(writer.InsertRecord("paths", pathRow("row " + std::to_string(i)))) << writer.ErrorMessage();
    EXPECT_FALSE(writer.Commit());
    EXPECT_TRUE(writer.Error());
    EXPECT_TRUE(writer.busy());
    EXPECT_EQ(writer.ErrorCode(), 5);
    EXPECT_TRUE(writer.inTransaction());

    reading->Close();
    ASSERT_TRUE(writer.Commit()) << writer.ErrorMessage();
    EXPECT_FALSE(writer.busy());
    EXPECT_FALSE(writer.inTransaction());
    EXPECT_EQ(count(reader), 502);
}

TEST_F(SqlDatabaseTest, SearchFunctionsLowerAsQtAndCaseSensitiveLike) {
    SqlDatabase db = catalogue();
    for (const char* name : {"École", "école", "Ecole", "ecole"}) {
        DatabaseRecord r;
        r.Column("name", name);
        ASSERT_TRUE(db.InsertRecord("paths", r));
    }
    auto names = [&](const std::string& where) { return namesWhere(db, where); };
    using V = std::vector<std::string>;

    ASSERT_TRUE(db.registerSearchFunctions(false));
    for (const char* text : {"ÉCOLE À L'ÎLE", "STRASSE ẞ", "ΣΟΦΊΑ ΟΔΟΣ", "İSTANBUL", "ǄEMAL Ǳ", "plain ASCII 123"}) {
        auto rs = db.SQLSelect("SELECT lower(?)", {std::string(text)});
        ASSERT_NE(rs, nullptr);
        EXPECT_EQ(rs->IdxField(1).StringValue(), QString::fromUtf8(text).toLower().toStdString()) << text;
    }
    EXPECT_EQ(names("lower(name) LIKE 'éc%'"), (V{"École", "école"}));
    EXPECT_EQ(names("name LIKE 'e%'"), (V{"Ecole", "ecole"}));

    ASSERT_TRUE(db.registerSearchFunctions(true));
    EXPECT_EQ(names("name LIKE 'É%'"), (V{"École"}));
    EXPECT_EQ(names("name LIKE 'é%'"), (V{"école"}));
    EXPECT_EQ(names("name LIKE 'E%'"), (V{"Ecole"}));

    // Registered functions come back with every later connection of the object.
    db.Close();
    ASSERT_TRUE(db.Connect());
    EXPECT_EQ(names("name LIKE 'e%'"), (V{"ecole"}));
    EXPECT_EQ(names("lower(name) = 'école'"), (V{"École", "école"}));
}

TEST_F(SqlDatabaseTest, ComposedLikeMatchesNamesInAnyNormalisation) {
    SqlDatabase db = catalogue();
    const std::string decomposed = "E\xCC\x81" "cole";  // as other systems store it
    const std::vector<std::string> stored = {"\xC3\x89" "cole", decomposed, "ecole", "a_b", "axb", "50%", "x\\y",
                                             "na\xC3\xAFve caf\xC3\xA9"};
    for (const std::string& name : stored)
        ASSERT_TRUE(db.InsertRecord("paths", pathRow(name)));
    auto names = [&](const std::string& where) { return namesWhere(db, where); };
    using V = std::vector<std::string>;
    struct Case {
        bool caseSensitive;
        std::string where;
        V expected;
    };
    const std::string composedE = "\xC3\x89";
    const std::vector<Case> cases = {
        {true, "name LIKE '%" + composedE + "cole%'", {"\xC3\x89" "cole", decomposed}},
        {true, "name LIKE '" + decomposed + "'", {"\xC3\x89" "cole", decomposed}},  // the pattern is composed too
        {true, "name LIKE '%E%'", {}},
        {false, "name LIKE 'ECOLE'", {"ecole"}},  // ASCII letters fold unless case-sensitive
        {true, "name LIKE 'ECOLE'", {}},
        {true, "name LIKE '_cole'", {"\xC3\x89" "cole", decomposed, "ecole"}},  // "_" is one character
        {true, "name LIKE 'a\\_b' ESCAPE '\\'", {"a_b"}},
        {true, "name LIKE 'a_b'", {"a_b", "axb"}},
        {true, "name LIKE '%\\%' ESCAPE '\\'", {"50%"}},
        {true, "name LIKE '%\\\\%' ESCAPE '\\'", {"x\\y"}},
        {true, "name LIKE 'n%ve%f_'", {"na\xC3\xAFve caf\xC3\xA9"}},
        {false, "name LIKE '%%'", stored},
        {true, "NULL LIKE name", {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(db.registerSearchFunctions(c.caseSensitive, true));
        EXPECT_EQ(names(c.where), c.expected) << c.where;
    }
    EXPECT_EQ(db.SQLSelect("SELECT 1 LIKE 1 ESCAPE 'ab'"), nullptr);
    // Without it LIKE is the engine's own: the decomposed name is a different text.
    ASSERT_TRUE(db.registerSearchFunctions(true));
    EXPECT_EQ(names("name LIKE '%" + composedE + "cole%'"), V{"\xC3\x89" "cole"});
}

TEST_F(SqlDatabaseTest, InvalidOrSeveralStatementsInASelectRunNothing) {
    SqlDatabase db = catalogue();
    ASSERT_TRUE(db.InsertRecord("paths", pathRow("a")));
    struct Case {
        const char* sql;
        const char* messagePart;
    };
    for (const Case& c : {Case{"SELEC name FROM paths", "syntax error"},
                          Case{"SELECT * FROM nosuch", "no such table"},
                          Case{"SELECT * FROM paths; DELETE FROM paths", "one SQL statement"},
                          Case{"SELECT * FROM paths; SELEC", "one SQL statement"},
                          Case{"", "no statement"}}) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(db.SQLSelect(c.sql), nullptr);
        EXPECT_TRUE(db.Error());
        EXPECT_NE(db.ErrorCode(), 0);
        EXPECT_NE(db.ErrorMessage().find(c.messagePart), std::string::npos) << db.ErrorMessage();
    }
    EXPECT_EQ(count(db), 1);
    EXPECT_FALSE(db.Error());  // the next good call clears the error
    EXPECT_NE(db.SQLSelect("SELECT * FROM paths;  -- trailing comment\n;"), nullptr);

    // SQLExecute without parameters runs the statements in order up to the first failure.
    EXPECT_FALSE(db.SQLExecute("INSERT INTO paths(name) VALUES ('b'); INSERT INTO nosuch VALUES (1); "
                               "INSERT INTO paths(name) VALUES ('c')"));
    EXPECT_EQ(count(db), 2);
    EXPECT_FALSE(db.SQLExecute("DELETE FROM paths WHERE name = ?; DELETE FROM paths", {std::string("a")}));
    EXPECT_EQ(count(db), 2);
}

// The preferences writer's pattern: rows without a key edited in place while stepping.
TEST_F(SqlDatabaseTest, EditAndUpdateWriteTheCurrentRow) {
    SqlDatabase db = catalogue("preferences");
    ASSERT_TRUE(db.SQLExecute("CREATE TABLE newdbsSets(ios integer)"));
    ASSERT_TRUE(db.SQLExecute("CREATE TABLE otherBooleans(cislo integer, hodnota integer)"));
    for (int i = 0; i < 6; ++i) {
        DatabaseRecord r;
        r.IntegerColumn("ios", 1);
        ASSERT_TRUE(db.InsertRecord("newdbsSets", r));
    }
    ASSERT_TRUE(db.SQLExecute("INSERT INTO otherBooleans VALUES (2, 7), (1, 0)"));

    const std::vector<int> flags = {0, 1, 0, 0, 1, 0};
    auto rs = db.SQLSelect("SELECT ios FROM newdbsSets");
    ASSERT_NE(rs, nullptr);
    for (int flag : flags) {
        ASSERT_FALSE(rs->Eof());
        ASSERT_TRUE(rs->Edit()) << db.ErrorMessage();
        rs->IdxField(1).IntegerValue(flag);
        ASSERT_TRUE(rs->Update()) << db.ErrorMessage();
        EXPECT_EQ(rs->IdxField(1).IntegerValue(), flag);
        rs->MoveNext();
    }
    EXPECT_TRUE(rs->Eof());
    rs->Close();

    auto one = db.SQLSelect("SELECT * FROM otherBooleans WHERE cislo=?", {std::int64_t{1}});
    ASSERT_NE(one, nullptr);
    ASSERT_TRUE(one->Edit());
    one->Field("hodnota").IntegerValue(1);
    ASSERT_TRUE(one->Update());
    one.reset();
    db.Close();  // no Commit: the updates were autocommitted

    SqlDatabase again = open(file("preferences"));
    auto check = again.SQLSelect("SELECT ios FROM newdbsSets");
    ASSERT_NE(check, nullptr);
    for (int flag : flags) {
        ASSERT_FALSE(check->Eof());
        EXPECT_EQ(check->IdxField(1).IntegerValue(), flag);
        check->MoveNext();
    }
    EXPECT_EQ(count(again, "SELECT hodnota FROM otherBooleans WHERE cislo=1"), 1);
    EXPECT_EQ(count(again, "SELECT hodnota FROM otherBooleans WHERE cislo=2"), 7);
}

TEST_F(SqlDatabaseTest, EditRefusesWhatItCannotWriteBack) {
    SqlDatabase db = catalogue();
    for (const char* n : {"b", "a", "c"})
        ASSERT_TRUE(db.InsertRecord("paths", pathRow(n)));

    // The hidden rowid column must not change a query's meaning: ORDER BY 1 still sorts
    // by the first column.
    auto sorted = db.SQLSelect("SELECT name, disk FROM paths ORDER BY 1 DESC");
    ASSERT_NE(sorted, nullptr);
    EXPECT_TRUE(sorted->Editable());
    EXPECT_EQ(sorted->FieldCount(), 2);
    EXPECT_EQ(sorted->IdxField(1).StringValue(), "c");

    for (const char* sql : {"SELECT MAX(disk) FROM paths", "SELECT name || 'x' FROM paths",
                            "SELECT p.name FROM paths p, paths q", "SELECT DISTINCT name FROM paths"}) {
        SCOPED_TRACE(sql);
        auto rs = db.SQLSelect(sql);
        ASSERT_NE(rs, nullptr) << db.ErrorMessage();
        EXPECT_FALSE(rs->Editable());
        EXPECT_FALSE(rs->Edit());
        EXPECT_TRUE(db.Error());
    }

    auto rs = db.SQLSelect("SELECT name FROM paths");
    rs->IdxField(1).StringValue("not under edit");
    EXPECT_TRUE(db.Error());
    EXPECT_FALSE(rs->Update());
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM paths WHERE name='not under edit'"), 0);
}

TEST_F(SqlDatabaseTest, ClosingTheDatabaseEndsItsRecordSets) {
    auto db = std::make_unique<SqlDatabase>(catalogue());
    ASSERT_TRUE(db->InsertRecord("paths", pathRow("a")));
    auto rs = db->SQLSelect("SELECT name FROM paths");
    ASSERT_NE(rs, nullptr);
    DatabaseRecord more = pathRow("b");
    ASSERT_TRUE(db->BeginTransaction());
    ASSERT_TRUE(db->InsertRecord("paths", more));
    db.reset();  // record set outlives its database
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(rs->IdxField(1).StringValue(), "");
    rs->MoveNext();
    EXPECT_FALSE(rs->Edit());
    SqlDatabase check = open(file("cat.vrx"));
    EXPECT_EQ(count(check), 2);
}

} // namespace

namespace {

TEST_F(SqlDatabaseTest, AYieldingStatementLetsTheOtherThreadsRunAndAKillInterruptsIt) {
    SqlDatabase db = catalogue();
    const std::string longStatement =
        "CREATE TABLE n AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 500000) "
        "SELECT x FROM c";
    int turns = 0;
    bool done = false;
    int turnsDuring = -1;
    bool ran = false;
    auto other = vxtest::startThread([&] {
        while (!done) {
            ++turns;
            vx::CooperativeYield();
        }
    });
    auto runner = vxtest::startThread([&] {
        const int before = turns;
        ran = db.SQLExecuteYielding(longStatement);
        turnsDuring = turns - before;
        done = true;
    });
    ASSERT_TRUE(vxtest::drainThreads());
    EXPECT_TRUE(ran) << db.ErrorMessage();
    EXPECT_GT(turnsDuring, 0);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM n"), 500000);

    // Killed while it works: the statement stops, nothing of it stays, the body unwinds.
    bool returned = false;
    auto killed = vxtest::startThread([&] {
        db.SQLExecuteYielding("CREATE TABLE m AS SELECT a.x FROM n a, n b LIMIT 100000000");
        returned = true;
    });
    for (int i = 0; i < 20 && killed->running(); ++i)
        vx::CooperativeYield();
    killed->Kill();
    ASSERT_TRUE(vxtest::drainThreads());
    EXPECT_FALSE(returned);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM sqlite_master WHERE name='m'"), 0);
    EXPECT_TRUE(db.SQLExecute("INSERT INTO paths(name) VALUES('still usable')")) << db.ErrorMessage();
}

// Counts to `n` in SQL: one long step with no row before its end.
std::string longCount(int n) {
    return "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<" + std::to_string(n) +
           ") SELECT count(*) FROM c";
}

TEST_F(SqlDatabaseTest, AStatementInAThreadGivesOthersTheirTurnsAndEndsWhenAsked) {
    SqlDatabase setup = catalogue();
    setup.Close();
    bool stop = false, inQuery = false, done = false;
    int turnsDuringQuery = 0;
    bool interrupted = false, usableAfter = false;
    std::int64_t counted = 0;
    auto t = vxtest::startThread([&] {
        SqlDatabase db;
        db.setDatabasePath(file("cat.vrx"));
        db.yieldDuringStatements([&] { return stop; });
        ASSERT_TRUE(db.Connect());
        inQuery = true;
        auto rs = db.SQLSelect(longCount(200'000'000));  // far longer than the test waits
        inQuery = false;
        interrupted = !rs && db.interrupted() && db.ErrorCode() == 9;
        // The next statement runs to its end.
        stop = false;
        rs = db.SQLSelect(longCount(100'000));
        usableAfter = rs && !db.interrupted();
        counted = rs ? rs->IdxField(1).IntegerValue() : 0;
        done = true;
    });
    // The main context gets turns while the statement runs, and its stop request ends it.
    vx::waitUntil([&] {
        if (inQuery && ++turnsDuringQuery == 5)
            stop = true;
        return done;
    });
    EXPECT_GE(turnsDuringQuery, 5);
    EXPECT_TRUE(interrupted);
    EXPECT_TRUE(usableAfter);
    EXPECT_EQ(counted, 100'000);
    EXPECT_FALSE(t->running());

    // Outside a thread nothing switches and an empty request interrupts nothing.
    SqlDatabase db = open(file("cat.vrx"));
    db.yieldDuringStatements();
    EXPECT_EQ(count(db, longCount(100'000)), 100'000);
}

} // namespace
