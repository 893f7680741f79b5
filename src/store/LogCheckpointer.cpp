#include "store/LogCheckpointer.h"

#include <utility>

namespace vx::gfs {

std::unique_ptr<LogCheckpointer> LogCheckpointer::start(const std::string& nativePath) {
    SqlDatabase db;
    db.setDatabasePath(nativePath);
    if (!db.Connect())
        return nullptr;
    std::unique_ptr<LogCheckpointer> copier(new LogCheckpointer(std::move(db)));
    if (!copier->thread_.joinable())
        return nullptr;  // a process at its thread limit: the writer keeps its automatic copies
    return copier;
}

LogCheckpointer::LogCheckpointer(SqlDatabase db)
    : db_(std::move(db)), thread_("vx-log-copy", [this] { run(); }) {}

LogCheckpointer::~LogCheckpointer() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    db_.Close();
}

void LogCheckpointer::drain() {
    {
        const std::lock_guard lock(mutex_);
        drain_ = true;
    }
    wake_.notify_all();
}

void LogCheckpointer::run() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kInterval, [this] { return stop_ || drain_; })) {
        lock.unlock();
        // Busy (a reader's snapshot, another copy) is no error here: the rest waits for
        // the next round or for the end.
        db_.SQLExecute("PRAGMA wal_checkpoint(PASSIVE)");
        lock.lock();
    }
    if (stop_)
        return;
    lock.unlock();
    // The writer is done: copy the rest and empty the log, so that leaving it costs the
    // writer little. When something holds the log meanwhile, the writer's end steps do
    // what is left, as they would without this thread.
    db_.SQLExecute("PRAGMA wal_checkpoint(TRUNCATE)");
    drained_.store(true, std::memory_order_release);
}

} // namespace vx::gfs
