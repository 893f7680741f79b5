#pragma once
// The exception kinds that failure paths tell apart. A caller that catches them shows a
// short tag naming its operation, and for some operations a second one naming the kind.

#include <stdexcept>
#include <string>

namespace vx {

// A missing object was used (a file item, record set or control that is not there).
class NilObjectException : public std::runtime_error {
public:
    explicit NilObjectException(const std::string& what = "nil object") : std::runtime_error(what) {}
};

// An index outside its list or array.
class OutOfBoundsException : public std::out_of_range {
public:
    explicit OutOfBoundsException(const std::string& what = "out of bounds") : std::out_of_range(what) {}
};

// Recursion or nesting deeper than the program allows.
class StackOverflowException : public std::runtime_error {
public:
    explicit StackOverflowException(const std::string& what = "stack overflow") : std::runtime_error(what) {}
};

} // namespace vx
