#pragma once
// The catalogue's side of a record deletion: the selected keys into the connection's
// tables, the slices of statements, and working out which taken rows the catalogue gave
// back as deleted. It runs on a plain thread with a connection of its own, so that the
// window never waits for a statement or for the sync of a commit; the deletion's fiber
// waits meanwhile without holding the event loop, and does on the GUI thread whatever the
// work asks of it. When no thread can start, the same work runs on the fiber itself, a
// slice per turn, as it always did.
//
// The promise: on its thread the work touches no control, no application or store state
// and no connection a fiber uses. It reads the taken rows, which are read before it
// starts, stay unchanged and are kept alive by the work itself until its thread has
// ended, and the settings it was given (the folder picture among them, so that it never
// asks the application for it). Each slice
// is one transaction, committed before the next slice begins; a slice the catalogue
// refuses as busy is tried once more after the fiber has let go of the session's browse
// index of the catalogue (a read of it under way holds the catalogue), and a second
// refusal ends the work with the database's message. A stop asked (the program is ending)
// ends it the same way after the statement under way. What was committed stays, and the
// outcome names exactly the taken rows whose records went.
//
// The cost grows with the catalogue once, not once per handful of rows: `paths` has no
// index, so every statement that looks for rows by name reads the table. The selected
// keys go into temporary tables of the connection, and each slice is one statement over
// the next stretch of rowids that deletes the rows whose keys are in it; the whole run
// reads the table once (twice when folders are selected: their contents go in a first
// pass, so that a refusal never leaves a folder's items without their folder).

#include "platform/HelperThread.h"
#include "platform/ListRowCopy.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vx {

class Picture;
class SqlDatabase;

struct DeletionRow {
    std::string storedName;  // E(S)
    std::string ppath;       // P
    bool folder = false;
    std::string contents;    // P + E(F) + dd, for a folder
};

// Names the copied rows (those read so far) as the deletion does; `dd` is the disk's
// divider, `folderIcon` the picture of a folder's row. It keeps the last path it escaped:
// the rows of a folder listing share theirs.
class DeletionNamer {
public:
    DeletionNamer(const ListRowCopy& rows, std::string dd, const Picture* folderIcon)
        : rows_(rows), dd_(std::move(dd)), folderIcon_(folderIcon) {}
    DeletionRow row(std::size_t i);

private:
    const ListRowCopy& rows_;
    std::string dd_;
    const Picture* folderIcon_;
    std::string rawPath_, escapedPath_;  // the last path and its escaped form
    bool havePath_ = false;
};

class RecordDeletionWork {
public:
    struct Settings {
        std::string catalogue;  // its native path
        std::int64_t disk = 0;
        std::string divider;                  // the disk's
        const Picture* folderIcon = nullptr;  // a folder row's picture
        // Rows of the table a slice's statement covers at first; with adaptSlices each
        // slice then grows or shrinks so that one takes a couple of hundredths of a second.
        std::int64_t sliceRows = 5'000;
        bool adaptSlices = true;
    };
    // What the fiber does for the work, on the GUI thread, the work waiting for it:
    // releaseIndex when a slice found the catalogue busy; slicesBegin before the first
    // slice and sliceDone after each committed one, when set (tests change the catalogue
    // there, benchmarks time the phases). progress gets the percentage done after each
    // slice; the work does not wait for it. stopWhen is asked between two stretches of
    // work: true ends the work after the statement under way, as a refusal would.
    struct Hooks {
        std::function<void()> releaseIndex, slicesBegin, sliceDone;
        std::function<void(int percent)> progress;
        std::function<bool()> stopWhen;
    };
    struct Outcome {
        bool ok = false;      // went through; else refused, with the database's message
        std::string message;
        std::vector<bool> gone;  // per taken row: its record was deleted
        std::size_t deleted = 0;
        bool stopped = false;        // ended by stopWhen before it went through
        std::exception_ptr failure;  // the work failed outside the catalogue's refusals
    };

    // The rows read so far are the ones deleted; nothing may write into them any more.
    RecordDeletionWork(Settings settings, std::shared_ptr<const ListRowCopy> rows);
    // A thread still running (the fiber was killed) is asked to stop after its statement
    // and waited for.
    ~RecordDeletionWork();
    RecordDeletionWork(const RecordDeletionWork&) = delete;
    RecordDeletionWork& operator=(const RecordDeletionWork&) = delete;

    // From the deletion's fiber: the whole work, to its end.
    Outcome run(Hooks hooks);

private:
    enum class Pass { Contents, Items };
    enum class Ask { Nothing, ReleaseIndex, SlicesBegin, SliceDone };

    void body();
    bool fillKeys(SqlDatabase& db, bool& anyFolder);
    bool runPass(SqlDatabase& db, Pass pass, std::int64_t first, std::int64_t last, int passNo, int passes);
    bool deleteSlice(SqlDatabase& db, Pass pass, std::int64_t from, std::int64_t to);
    bool trySlice(SqlDatabase& db, Pass pass, std::int64_t from, std::int64_t to);
    // Marks the taken rows whose keys the catalogue gave back (a catalogue may hold the
    // same row twice, and both may be selected); returns how many.
    std::size_t markDeleted(std::vector<bool>& gone);
    // Lets go of the keys, in memory and (on the fiber) in the connection's tables, a
    // stretch per turn.
    void forgetKeys();
    void emptyKeyTables(SqlDatabase& db);

    // Between two stretches of work: on the fiber, the window's turn when due.
    void turn();
    // Has the fiber do `what` and waits for it (at once on the fiber itself).
    void ask(Ask what);
    void progress(int percent);
    bool stopping() const { return stop_.load(std::memory_order_relaxed); }
    // Asks the thread to end after its statement (also when the work is dropped).
    void stop();

    const Settings settings_;
    const std::shared_ptr<const ListRowCopy> rows_;  // shared: they outlive the thread
    Hooks hooks_;
    bool onFiber_ = false;  // no thread could start: the work runs on the fiber
    Outcome outcome_;       // the thread's until done_

    // Keys (ppath, NUL, name) the catalogue confirmed as deleted. Their memory comes in
    // large blocks, given back at once: a million keys freed one by one left the heap a
    // million small free pieces, which its next large request then sorted through.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    };
    std::pmr::monotonic_buffer_resource keyMemory_;
    std::pmr::unordered_set<std::pmr::string, KeyHash, KeyEqual> deletedKeys_{&keyMemory_};
    std::int64_t sliceRows_;
    std::chrono::steady_clock::duration statementTime_{};  // of the last slice, its commit left out

    // Between the thread and the fiber.
    std::mutex mutex_;
    std::condition_variable answered_;
    std::atomic<Ask> asked_{Ask::Nothing};  // set by the thread, back to Nothing by the fiber
    std::atomic<int> percent_{-1};
    std::atomic<bool> done_{false}, stop_{false};
    HelperThread thread_;  // last member: gone (waited for) before the rest
};

} // namespace vx
