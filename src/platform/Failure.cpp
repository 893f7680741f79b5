#include "platform/Failure.h"

#include "platform/Thread.h"

#include <boost/context/fiber.hpp>

#include <cstdio>

namespace vx {

std::string exceptionText(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
    return "no exception";
}

void logFailure(std::string_view where, std::exception_ptr error, std::source_location at) {
    // Written from inside the handler, where the text lies: a copy could fail for want
    // of memory and throw out of a caller that promises not to.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const detail::ThreadKilled&) {
        throw;
    } catch (const boost::context::detail::forced_unwind&) {
        // A fiber torn down unfinished: its stack must unwind to its start.
        throw;
    } catch (const std::exception& e) {
        logFailureText(where, e.what(), at);
        return;
    } catch (...) {
        logFailureText(where, "unknown exception", at);
        return;
    }
    logFailureText(where, "no exception", at);
}

void logFailureText(std::string_view where, std::string_view text, std::source_location at) {
    std::string_view file = at.file_name();
    if (const auto src = file.rfind("src/"); src != std::string_view::npos)
        file.remove_prefix(src);
    std::fprintf(stderr, "vaultrix: %.*s failed: %.*s (%.*s:%u)\n", static_cast<int>(where.size()), where.data(),
                 static_cast<int>(text.size()), text.data(), static_cast<int>(file.size()), file.data(),
                 static_cast<unsigned>(at.line()));
}

} // namespace vx
