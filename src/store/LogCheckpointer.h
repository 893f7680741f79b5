#pragma once
// Copies a catalogue's write-ahead log back into the catalogue on a plain thread of its
// own while a fiber goes on writing, so that the writer's commits never stop to do it
// (a copy of a thousand pages with its syncs froze the window for tens of milliseconds,
// more on a busy disk). The writer's connection turns its automatic copies off
// (wal_autocheckpoint=0) once this one runs.
//
// The promise: it changes no row and no commit. It uses a connection that its thread
// alone uses and copies passively while the writer works: it never waits for and never
// blocks the writer or a reader, and a copy that meets one simply stops and is tried
// again in the next round. It is stopped and joined (its connection closed) before the
// writer's end steps, which need to be the only connection to take the catalogue out of
// the log; drain lets those steps find the log already copied, synced and emptied.

#include "platform/HelperThread.h"
#include "platform/SqlDatabase.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace vx::gfs {

class LogCheckpointer {
public:
    // Connects to the catalogue at `nativePath` (which must already be in the log) and
    // starts the thread; none when it could not connect or its thread could not start
    // (the writer then keeps its automatic copies).
    static std::unique_ptr<LogCheckpointer> start(const std::string& nativePath);
    // Stops the thread (a copy under way ends first) and closes its connection.
    ~LogCheckpointer();
    LogCheckpointer(const LogCheckpointer&) = delete;
    LogCheckpointer& operator=(const LogCheckpointer&) = delete;

    // Once the writer has made its last commit: the thread copies what is left, syncs
    // the catalogue and empties the log, then ends; drained() tells when. The writer
    // waits for it without holding the event loop.
    void drain();
    bool drained() const { return drained_.load(std::memory_order_acquire); }

    // Time between two copies: the listing fills about 1,500 pages of log in it, about
    // what one automatic copy took.
    static constexpr std::chrono::milliseconds kInterval{100};

private:
    explicit LogCheckpointer(SqlDatabase db);
    void run();

    SqlDatabase db_;  // the thread's alone while it runs
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false, drain_ = false;  // under mutex_
    std::atomic<bool> drained_{false};
    HelperThread thread_;  // last member: it starts once everything else exists
};

} // namespace vx::gfs
