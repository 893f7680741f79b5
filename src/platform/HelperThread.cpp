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

HelperThread::HelperThread(std::string_view name, std::function<void()> body, std::function<void()> fallback) {
    std::exception_ptr refused;
    try {
        if (const auto& check = detail::threadStartCheck())
            check();
        thread_ = std::thread([shown = std::string(name.substr(0, 15)), body = std::move(body)] {
            ::pthread_setname_np(::pthread_self(), shown.c_str());
            body();
        });
    } catch (const std::system_error&) {
        refused = std::current_exception();
    }
    if (!refused)
        return;
    logFailure(name, refused);
    if (fallback)
        fallback();
}

HelperThread& HelperThread::operator=(HelperThread&& other) noexcept {
    if (this != &other) {
        join();
        thread_ = std::move(other.thread_);
    }
    return *this;
}

void HelperThread::join() {
    if (thread_.joinable())
        thread_.join();
}

} // namespace vx
