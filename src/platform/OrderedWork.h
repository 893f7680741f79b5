#pragma once
// Work beside the fibers: a few plain OS threads make the chunks 0, 1, 2, ... of a job
// (`make(i)` makes chunk i) while a fiber takes them back strictly in order with next().
// The threads run at most `ahead` chunks in front of the fiber, so what waits in memory
// is bounded. `make` runs on those threads: it may read files and folders, but must touch
// no control, no application or store state and no catalogue connection.
//
// The promise: next() hands out every chunk exactly once and in index order; it never
// blocks longer than the wait it is given, so the fiber can yield in between. The
// destructor stops the threads (chunks not yet started are never made) and waits for the
// chunks being made. When one of the threads cannot be started, the refusal is logged
// under the job's name and the constructor throws (std::system_error) before any chunk
// was made: the job may be given again to fewer. (No memory to prepare a start comes out
// as std::bad_alloc, after the threads started have gone.)
//
// A job need not know its number of chunks beforehand (a walk of a tree learns it as it
// goes): its `make` gives nothing for an index past the last chunk, and the job ends there.

#include "platform/HelperThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

namespace vx {

template <class Chunk>
class OrderedWork {
public:
    // `name` is the threads' name, in the log and as tools show them.
    OrderedWork(HelperName name, std::size_t chunks, int threads, std::size_t ahead,
                std::function<Chunk(std::size_t)> make)
        : OrderedWork(Job{}, name, chunks, threads, ahead,
                      [make = std::move(make)](std::size_t i) { return std::optional<Chunk>(make(i)); }) {}

    // A job whose last chunk is the one before the first index that `make` gives nothing for.
    OrderedWork(HelperName name, int threads, std::size_t ahead,
                std::function<std::optional<Chunk>(std::size_t)> make)
        : OrderedWork(Job{}, name, kUnknown, threads, ahead, std::move(make)) {}

    // Stops the threads and waits for them (threads_ goes first).
    ~OrderedWork() = default;

    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // The next chunk in order, waiting at most `wait` for it to be made; nothing when it
    // is not ready by then or every chunk has been handed out (see finished). An
    // exception thrown by `make` comes out here, in its chunk's turn.
    std::optional<Chunk> next(std::chrono::microseconds wait) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (given_ >= chunks_)
            return std::nullopt;
        made_.wait_for(lock, wait, [&] { return ready_.count(given_) > 0 || given_ >= chunks_; });
        const auto it = ready_.find(given_);
        if (it == ready_.end())
            return std::nullopt;
        Made m = std::move(it->second);
        ready_.erase(it);
        ++given_;
        lock.unlock();
        taken_.notify_all();
        if (m.error)
            std::rethrow_exception(m.error);
        return std::move(m.chunk);
    }

    // Every chunk has been handed out.
    bool finished() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return given_ >= chunks_;
    }

private:
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    struct Job {};

    OrderedWork(Job, HelperName name, std::size_t chunks, int threads, std::size_t ahead,
                std::function<std::optional<Chunk>(std::size_t)> make)
        : make_(std::move(make)), chunks_(chunks), ahead_(ahead < 1 ? 1 : ahead),
          threads_(name, std::size_t(threads < 1 ? 1 : threads), [this](std::size_t) { work(); }, [this] { stop(); }) {
        // No thread may outlive a constructor that failed; none has made a chunk yet, so
        // after a refused start the caller may give the same job to fewer threads.
        if (threads_.started() < std::size_t(threads < 1 ? 1 : threads)) {
            threads_.join();
            if (threads_.failure())
                std::rethrow_exception(threads_.failure());  // no memory: the job's own failure
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "a thread of the job could not start");
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        taken_.notify_all();
    }

    struct Made {
        std::optional<Chunk> chunk;
        std::exception_ptr error;
    };

    // Chunks not yet started are never made: the threads end once their chunk is.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        taken_.notify_all();
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            taken_.wait(lock, [&] { return stop_ || (open_ && (started_ >= chunks_ || started_ < given_ + ahead_)); });
            if (stop_ || started_ >= chunks_)
                return;
            const std::size_t i = started_++;
            lock.unlock();
            Made m;
            bool past = false;  // i is past the last chunk
            try {
                m.chunk = make_(i);
                past = !m.chunk;
            } catch (...) {
                m.error = std::current_exception();
            }
            lock.lock();
            if (past) {
                chunks_ = std::min(chunks_, i);
                taken_.notify_all();
            } else {
                ready_.emplace(i, std::move(m));
            }
            made_.notify_all();
        }
    }

    std::function<std::optional<Chunk>(std::size_t)> make_;
    std::size_t chunks_;  // kUnknown until `make` finds the end of an open job
    const std::size_t ahead_;
    mutable std::mutex mutex_;
    std::condition_variable made_;   // a chunk is ready
    std::condition_variable taken_;  // a chunk was handed out, or stop
    std::map<std::size_t, Made> ready_;
    std::size_t started_ = 0;  // chunks given to a thread
    std::size_t given_ = 0;    // chunks handed to the fiber
    bool stop_ = false;
    bool open_ = false;  // every thread has started: chunks may be made
    HelperThreads threads_;  // last member: started once the rest exists, gone first
};

} // namespace vx
