#pragma once
// The desktop-search query of a search tab, answered by the system's locate database
// (plocate). The main window builds one per search tab from that tab's own text and
// case mode; the tab's search thread runs it after its catalogue pass.
//
// The program is run with an argument vector, never through a shell: the pattern comes
// after "--", so no search text is ever taken for an option. The match is on the base
// name and is a "contains" match, as the query "*text*" on the display name would be.
// Exit status 1 with no error output means no hits; a program that cannot be started,
// a missing or unreadable locate database or any other failure raises
// SpotlightException, whose text tells the user which of them failed.
//
// Processes are started through the platform's runProcess; tests may put another
// runner in its place (setProcessRunner); with none every query fails as a missing
// program does.

#include "platform/FileItem.h"
#include "platform/Process.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vx {

class SpotlightException : public std::runtime_error {
public:
    // What failed: the program could not be started, its database could not be read,
    // or the program itself failed otherwise (an error exit, a signal).
    enum class Cause { ProgramMissing, DatabaseUnreadable, ProgramFailed };

    SpotlightException(Cause cause, const std::string& what) : std::runtime_error(what), cause_(cause) {}
    Cause cause() const { return cause_; }

private:
    Cause cause_;
};

// Runs `program` with `arguments` (no shell) and waits for it without blocking the
// event loop; polls `stopRequested` while it waits and kills the child when it answers
// true.
using ProcessRunner = std::function<ProcessOutcome(const std::string& program,
                                                   const std::vector<std::string>& arguments,
                                                   const std::function<bool()>& stopRequested)>;

class LocateQuery {
public:
    // The search text, matched anywhere in a base name.
    std::string text;
    bool caseInsensitive = true;
    // The locate database to ask; empty: the system's (kSystemLocateDatabase).
    std::string databasePath;
    // The locate program.
    std::string program = "locate";

    // The argument vector the program is run with.
    std::vector<std::string> arguments() const;

    // Runs the query; returns when every result is in or the stop request was seen
    // (then with the hits read so far: none). Throws SpotlightException on failure.
    void Run(const std::function<bool()>& stopRequested = {});
    bool stopped() const { return stopped_; }

    int hitCount() const { return static_cast<int>(hits_.size()); }
    // Hit `index` (from 0); OutOfBoundsException outside the hits.
    const FileItem& hit(int index) const;

    // The process runner every query uses (the platform's, installed at start-up).
    static void setProcessRunner(ProcessRunner runner);
    static bool hasProcessRunner();
    // The runner in use (tests keep it to put it back).
    static ProcessRunner processRunner();

private:
    std::vector<FileItem> hits_;
    bool stopped_ = false;
};

// The database the locate program reads when it is given none.
inline constexpr const char* kSystemLocateDatabase = "/var/lib/plocate/plocate.db";

// `text` with the glob characters * ? [ ] and the backslash escaped by a backslash.
std::string escapeLocateGlob(const std::string& text);

} // namespace vx
