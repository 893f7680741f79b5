#include "platform/HousekeepingWait.h"

#include "platform/Application.h"
#include "platform/Application_p.h"
#include "platform/SqlDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vx::HousekeepingWait;

// Where a holder process stops, holding the catalogue, until the test lets it go.
enum class Stop {
    None,
    Asleep,          // after its commands, blocked on a read
    Computing,       // after its commands, spinning
    LogRead,         // at its first read of the log: the log's recovery after a kill
    LogRemoved,      // just after removing the log, on its switch back to the rollback journal
    JournalRemoval,  // just before removing that switch's journal, which keeps the first page
    // Holders that go on working until let go, instead of stopping:
    Writing,   // after its commands, running its step every 0.3 s
    Touching,  // after its commands, touching its log every 0.3 s (writing nothing)
    Closing,   // after its commands, closing the catalogue on a slow disk: its log is copied
               // into the file a page at a time
};

// One holder process's side: where it stops, and its pipes to the test.
struct Holder {
    Stop stop = Stop::None;
    int tell = -1;  // "y": stopped where asked; "n": its commands failed, or it never got there
    int hear = -1;  // a byte lets it go
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    bool slowDisk = false;  // each write into the database file takes 10 ms

    // Called at each step the holder passes: stops there if asked to.
    void reach(Stop step) {
        if (stop != step)
            return;
        stop = Stop::None;
        halt(step == Stop::Computing);
    }
    void halt(bool spinning) const {
        char byte = 'y';
        (void)!::write(tell, &byte, 1);
        if (spinning)
            ::fcntl(hear, F_SETFL, O_NONBLOCK);
        while (::read(hear, &byte, 1) != 1) {
        }
    }
    // Tells the test it holds, then does `work` at once and every 0.3 s until let go.
    template <typename Work>
    void keepWorking(Work work) {
        stop = Stop::None;
        char byte = 'y';
        (void)!::write(tell, &byte, 1);
        ::fcntl(hear, F_SETFL, O_NONBLOCK);
        while (::read(hear, &byte, 1) != 1) {
            work();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
};

// The holder's file system: the default one, through which the holder stops at its step.
struct ShimFile {
    sqlite3_file base;
    Holder* holder;
    bool log;
    bool main;  // the database file itself
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* shim(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f); }

template <auto Method>
struct PassFile;
template <typename R, typename... A, R (*sqlite3_io_methods::*Method)(sqlite3_file*, A...)>
struct PassFile<Method> {
    static R to(sqlite3_file* f, A... a) {
        sqlite3_file* real = shim(f)->real();
        return (real->pMethods->*Method)(real, a...);
    }
};

template <auto Method>
struct PassVfs;
template <typename R, typename... A, R (*sqlite3_vfs::*Method)(sqlite3_vfs*, A...)>
struct PassVfs<Method> {
    static R to(sqlite3_vfs* vfs, A... a) {
        sqlite3_vfs* real = static_cast<Holder*>(vfs->pAppData)->real;
        return (real->*Method)(real, a...);
    }
};

int readShim(sqlite3_file* f, void* to, int n, sqlite3_int64 at) {
    if (shim(f)->log)
        shim(f)->holder->reach(Stop::LogRead);
    return PassFile<&sqlite3_io_methods::xRead>::to(f, to, n, at);
}

int writeShim(sqlite3_file* f, const void* from, int n, sqlite3_int64 at) {
    if (shim(f)->main && shim(f)->holder->slowDisk)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return PassFile<&sqlite3_io_methods::xWrite>::to(f, from, n, at);
}

const sqlite3_io_methods kShimMethods = {
    3,
    PassFile<&sqlite3_io_methods::xClose>::to,
    readShim,
    writeShim,
    PassFile<&sqlite3_io_methods::xTruncate>::to,
    PassFile<&sqlite3_io_methods::xSync>::to,
    PassFile<&sqlite3_io_methods::xFileSize>::to,
    PassFile<&sqlite3_io_methods::xLock>::to,
    PassFile<&sqlite3_io_methods::xUnlock>::to,
    PassFile<&sqlite3_io_methods::xCheckReservedLock>::to,
    PassFile<&sqlite3_io_methods::xFileControl>::to,
    PassFile<&sqlite3_io_methods::xSectorSize>::to,
    PassFile<&sqlite3_io_methods::xDeviceCharacteristics>::to,
    PassFile<&sqlite3_io_methods::xShmMap>::to,
    PassFile<&sqlite3_io_methods::xShmLock>::to,
    PassFile<&sqlite3_io_methods::xShmBarrier>::to,
    PassFile<&sqlite3_io_methods::xShmUnmap>::to,
    PassFile<&sqlite3_io_methods::xFetch>::to,
    PassFile<&sqlite3_io_methods::xUnfetch>::to,
};

int openShim(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    ShimFile* file = shim(f);
    file->holder = static_cast<Holder*>(vfs->pAppData);
    file->log = (flags & SQLITE_OPEN_WAL) != 0;
    file->main = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    sqlite3_vfs* real = file->holder->real;
    const int rc = real->xOpen(real, name, file->real(), flags, outFlags);
    file->base.pMethods = file->real()->pMethods ? &kShimMethods : nullptr;
    return rc;
}

int deleteShim(sqlite3_vfs* vfs, const char* name, int syncDir) {
    Holder& holder = *static_cast<Holder*>(vfs->pAppData);
    const auto endsWith = [&](std::string_view end) { return std::string_view(name).ends_with(end); };
    if (endsWith("-journal"))
        holder.reach(Stop::JournalRemoval);
    const int rc = holder.real->xDelete(holder.real, name, syncDir);
    if (endsWith("-wal"))
        holder.reach(Stop::LogRemoved);
    return rc;
}

// How a holder takes the catalogue.
constexpr const char* kExclusiveFromTheStart =
    "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; UPDATE paths SET size=1";
constexpr const char* kExclusiveAfterUsingTheIndex =
    "PRAGMA journal_mode=WAL; SELECT COUNT(*) FROM paths; PRAGMA locking_mode=EXCLUSIVE; UPDATE paths SET size=1";
constexpr const char* kInTheLog = "PRAGMA journal_mode=WAL; UPDATE paths SET size=1";
constexpr const char* kExclusiveInTheJournal = "PRAGMA locking_mode=EXCLUSIVE; UPDATE paths SET size=1";
// A log of some hundreds of pages, whose copy into the file takes seconds on a slow disk.
constexpr const char* kExclusiveWithALongLog =
    "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; "
    "INSERT INTO paths SELECT 'n', randomblob(3000) FROM "
    "(WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 400) SELECT i FROM k)";
constexpr const char* kWriteARow = "UPDATE paths SET size=size+1";

class HousekeepingWaitTest : public ::testing::Test {
protected:
    vxtest::TempDir dir;
    std::vector<pid_t> children;

    ~HousekeepingWaitTest() override {
        for (pid_t child : children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    // A process that runs `commands` on the catalogue, then `step` stopping at `stop`, and
    // stays there until let go through `letGo`; then it ends without closing anything, as
    // a kill would. Returns once it has stopped.
    void startHolder(const std::string& path, const char* commands, Stop stop, const char* step, int& letGo) {
        int toTest[2], toHolder[2];
        ASSERT_EQ(::pipe(toTest), 0);
        ASSERT_EQ(::pipe(toHolder), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Holder holder{stop, toTest[1], toHolder[0]};
            sqlite3_vfs vfs = {};
            vfs.iVersion = 2;
            vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + holder.real->szOsFile;
            vfs.mxPathname = holder.real->mxPathname;
            vfs.zName = "holder";
            vfs.pAppData = &holder;
            vfs.xOpen = openShim;
            vfs.xDelete = deleteShim;
            vfs.xAccess = PassVfs<&sqlite3_vfs::xAccess>::to;
            vfs.xFullPathname = PassVfs<&sqlite3_vfs::xFullPathname>::to;
            vfs.xRandomness = PassVfs<&sqlite3_vfs::xRandomness>::to;
            vfs.xSleep = PassVfs<&sqlite3_vfs::xSleep>::to;
            vfs.xCurrentTime = PassVfs<&sqlite3_vfs::xCurrentTime>::to;
            vfs.xGetLastError = PassVfs<&sqlite3_vfs::xGetLastError>::to;
            vfs.xCurrentTimeInt64 = PassVfs<&sqlite3_vfs::xCurrentTimeInt64>::to;
            sqlite3* db = nullptr;
            bool ok = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK &&
                      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, "holder") == SQLITE_OK &&
                      (!commands || sqlite3_exec(db, commands, nullptr, nullptr, nullptr) == SQLITE_OK);
            if (ok && (stop == Stop::Asleep || stop == Stop::Computing)) {
                holder.reach(stop);
            } else if (ok && stop == Stop::Writing) {
                holder.keepWorking([&] { ok = ok && sqlite3_exec(db, step, nullptr, nullptr, nullptr) == SQLITE_OK; });
            } else if (ok && stop == Stop::Touching) {
                const std::string log = path + "-wal";
                holder.keepWorking([&] { ok = ok && ::utimensat(AT_FDCWD, log.c_str(), nullptr, 0) == 0; });
            } else if (ok && stop == Stop::Closing) {
                holder.slowDisk = true;
                holder.keepWorking([&] { ok = ok && sqlite3_close(std::exchange(db, nullptr)) == SQLITE_OK; });
            } else if (ok) {
                sqlite3_exec(db, step, nullptr, nullptr, nullptr);
            }
            if (holder.stop != Stop::None) {
                const char byte = 'n';
                (void)!::write(holder.tell, &byte, 1);
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
        ::close(toTest[1]);
        ::close(toHolder[0]);
        char byte = 0;
        ASSERT_EQ(::read(toTest[0], &byte, 1), 1);
        ::close(toTest[0]);
        letGo = toHolder[1];
        ASSERT_EQ(byte, 'y') << "the holder did not stop where asked";
    }

    void endHolder(int letGo) {
        const char byte = 'x';
        EXPECT_EQ(::write(letGo, &byte, 1), 1);
        ::close(letGo);
        const pid_t child = children.back();
        children.pop_back();
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
};

// A new connection refused by another program's hold on a catalogue: the refusal is
// waited for only while the files show the log's housekeeping (its log copied into the
// file included); every other holder, asleep, computing or writing, is told within about
// a second, long before the whole wait's 30 s.
TEST_F(HousekeepingWaitTest, OnlyTheLogsHousekeepingIsWaitedFor) {
    struct Case {
        const char* what;
        bool leftInTheLog;  // the catalogue was left in the log by a kill first
        const char* commands;
        Stop stop;
        const char* step;
        bool goneFirst;        // the holder ends between the refusal and its judgement
        const char* expected;  // "told", "waited" (past twice the grace) or "opened"
    };
    const std::vector<Case> cases = {
        {"asleep, exclusive from the start", false, kExclusiveFromTheStart, Stop::Asleep, nullptr, false, "told"},
        {"asleep, exclusive after using the index", false, kExclusiveAfterUsingTheIndex, Stop::Asleep, nullptr, false,
         "told"},
        {"computing, exclusive from the start", false, kExclusiveFromTheStart, Stop::Computing, nullptr, false,
         "told"},
        {"computing, exclusive after using the index", false, kExclusiveAfterUsingTheIndex, Stop::Computing, nullptr,
         false, "told"},
        {"switching out of the log, its log removed", false, kInTheLog, Stop::LogRemoved,
         "PRAGMA journal_mode=DELETE", false, "waited"},
        {"switching out of the log, its first page kept in the journal", false, kInTheLog, Stop::JournalRemoval,
         "PRAGMA journal_mode=DELETE", false, "waited"},
        {"recovering the log", true, nullptr, Stop::LogRead, "SELECT COUNT(*) FROM paths", false, "waited"},
        {"writing a row every 0.3 s in the log", false, kExclusiveFromTheStart, Stop::Writing, kWriteARow, false,
         "told"},
        {"writing a row every 0.3 s in the rollback journal", false, kExclusiveInTheJournal, Stop::Writing,
         kWriteARow, false, "told"},
        {"touching its log every 0.3 s", false, kExclusiveFromTheStart, Stop::Touching, nullptr, false, "told"},
        {"copying its log into the file as it closes", false, kExclusiveWithALongLog, Stop::Closing, nullptr, false,
         "waited"},
        {"gone", false, kExclusiveFromTheStart, Stop::Asleep, nullptr, true, "opened"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / ("c" + std::to_string(n++) + ".vrx")).string();
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE paths(name, size); INSERT INTO paths VALUES ('a', 0), ('b', 0)",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        int letGo = -1;
        if (c.leftInTheLog) {
            startHolder(path, kInTheLog, Stop::Asleep, nullptr, letGo);
            endHolder(letGo);
            ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
        }
        startHolder(path, c.commands, c.stop, c.step, letGo);
        if (HasFatalFailure())
            return;

        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        const auto read = [db] { return sqlite3_exec(db, "SELECT COUNT(*) FROM paths", nullptr, nullptr, nullptr); };
        int rc = read();
        EXPECT_EQ(rc, SQLITE_BUSY);
        if (c.goneFirst)
            endHolder(letGo);
        // Told holders come within about a second, or 30 s under the fault; holders that
        // are waited for are still waited for past twice the time given to what shows
        // nothing.
        const auto deadline = std::string_view(c.expected) == "waited" ? 2 * HousekeepingWait::kUnclearGrace
                                                                        : std::chrono::milliseconds(10'000);
        HousekeepingWait wait(path);
        const auto asked = std::chrono::steady_clock::now();
        std::string outcome;
        while (rc == SQLITE_BUSY && outcome.empty()) {
            if (!wait.worthWaiting(db, {}))
                outcome = "told";
            else if (std::chrono::steady_clock::now() - asked > deadline)
                outcome = "waited";
            else {
                wait.pause();
                rc = read();
            }
        }
        if (outcome.empty())
            outcome = rc == SQLITE_OK ? "opened" : std::string("failed: ") + sqlite3_errmsg(db);
        sqlite3_close(db);
        EXPECT_EQ(outcome, c.expected);
        if (!c.goneFirst)
            endHolder(letGo);
    }
}

// Once the program is asked to end, a connection that meets another program's
// housekeeping gives up at once instead of waiting up to 30 s, and a pause of the
// window's thread still pauses, though the event loop it would turn has been asked to
// end.
TEST_F(HousekeepingWaitTest, OnceTheProgramIsAskedToEndNoHousekeepingIsWaitedFor) {
    const std::string path = (dir / "ending.vrx").string();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE paths(name, size); INSERT INTO paths VALUES ('a', 0)", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    int letGo = -1;
    startHolder(path, kInTheLog, Stop::LogRemoved, "PRAGMA journal_mode=DELETE", letGo);
    if (HasFatalFailure())
        return;

    struct Ending : vx::Application {
        std::function<void()> onOpen;
        void Event_Open() override { onOpen(); }
    } app;
    std::chrono::steady_clock::duration paused{}, connecting{};
    bool connected = true, busy = false;
    app.onOpen = [&] {
        app.terminate();  // the default: straight to the close path, which ends the loop
        ASSERT_TRUE(app.terminating());
        auto since = std::chrono::steady_clock::now();
        vx::BusyWait().pauseAnswering();
        paused = std::chrono::steady_clock::now() - since;
        vx::SqlDatabase db;
        db.setDatabasePath(path);
        since = std::chrono::steady_clock::now();
        connected = db.Connect();
        connecting = std::chrono::steady_clock::now() - since;
        busy = db.busy();
    };
    vx::detail::setInstanceName(QString::fromStdString((dir / "instance").string()));
    std::string name = "vaultrix";
    char* argv[] = {name.data(), nullptr};
    EXPECT_EQ(app.run(1, argv), 0);
    vx::detail::setInstanceName({});
    endHolder(letGo);

    EXPECT_GE(paused, vx::BusyWait::kCataloguePause);
    EXPECT_FALSE(connected);
    EXPECT_TRUE(busy);
    // A generous bound beside the 30 s of the whole wait.
    EXPECT_LT(connecting, HousekeepingWait::kUnclearGrace);
}

} // namespace
