/*
 * Starts helper threads. A single HelperThread runs its body on a named OS thread, or, when the
 * start throws std::system_error, logs that and runs the fallback on the caller. HelperThreads
 * starts its threads one by one through HelperThread and stops at the first that fails, and its
 * join calls release once before waiting for each started thread.
 */
#include "platform/HelperThread.h"

#include "platform/Failure.h"

#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include <pthread.h>

namespace vx {

std::function<void()>& detail::threadStartCheck() {
    static std::function<void()> check;
    return check;
}

HelperThread::HelperThread(HelperName name, std::function<void()> body, std::function<void()> fallback) {
    std::exception_ptr refused;
    try {
        // The test hook runs inside the try, so a std::system_error it throws is handled exactly
        // like a real refusal.
        if (const auto& check = detail::threadStartCheck())
            check();
        thread_ = std::thread([shown = std::string(name.view()), body = std::move(body)] {
            ::pthread_setname_np(::pthread_self(), shown.c_str());
            body();
        });
    } catch (const std::system_error&) {
        refused = std::current_exception();
    }
    if (!refused)
        return;
    logFailure(name.view(), refused);
    if (fallback)
        fallback();
}

HelperThread& HelperThread::operator=(HelperThread&& other) noexcept {
    if (this != &other) {
        // The current thread is joined first, because assigning over a joinable std::thread calls
        // std::terminate.
        join();
        thread_ = std::move(other.thread_);
    }
    return *this;
}

void HelperThread::join() {
    if (thread_.joinable())
        thread_.join();
}

HelperThreads::HelperThreads(HelperName name, std::size_t count, std::function<void(std::size_t)> body,
                             std::function<void()> release)
    : body_(std::move(body)), release_(std::move(release)) {
    try {
        threads_.reserve(count);
        for (std::size_t k = 0; k < count; ++k) {
            bool refused = false;
            // The fallback only raises the flag, so a refused start ends the loop and started()
            // counts only running threads; body_ is read through this, which the destructor's join
            // keeps alive.
            HelperThread t(name, [this, k] { body_(k); }, [&refused] { refused = true; });
            if (refused)
                return;
            threads_.push_back(std::move(t));  // room reserved: never throws
        }
    } catch (...) {
        // A start that failed otherwise than by a refusal (which HelperThread has logged).
        failure_ = std::current_exception();
        try {
            logFailure(name.view(), failure_);
        } catch (...) {
            join();  // the end of a killed cooperative thread goes on
            throw;
        }
    }
}

void HelperThreads::join() noexcept {
    // std::exchange empties release_, so a later join, such as the destructor's after an explicit
    // one, never calls release again.
    if (std::function<void()> release = std::exchange(release_, nullptr))
        release();
    for (HelperThread& t : threads_)
        t.join();
}

} // namespace vx
