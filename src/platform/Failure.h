#pragma once
// The one way a caught exception is dealt with before the caller's own beep and message:
// its text and the place it was caught go to standard error, so that a failure in the
// field can be diagnosed. The exceptions that end a killed thread or unwind a fiber torn
// down unfinished are no failures: they are thrown on unlogged, so the thread goes on
// ending cleanly.

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace vx {

// Called in a catch block (the exception defaults to the one being handled), or with an
// exception caught earlier. Writes "vaultrix: <where> failed: <text> (<file>:<line>)"
// and returns; rethrows the end of a killed thread or of a fiber instead. Nothing else
// comes out of it: the text is written where it lies, never copied, so it may be called
// where memory has run out and under a caller that promises not to throw.
void logFailure(std::string_view where, std::exception_ptr error = std::current_exception(),
                std::source_location at = std::source_location::current());

// The same line for a failure that is no exception (a database's refusal): "vaultrix:
// <where> failed: <text> (<file>:<line>)". For what no message box can tell, as when the
// program is ending.
void logFailureText(std::string_view where, std::string_view text,
                    std::source_location at = std::source_location::current());

// The text of an exception: what() of a std::exception, else "unknown exception".
std::string exceptionText(std::exception_ptr error);

} // namespace vx
