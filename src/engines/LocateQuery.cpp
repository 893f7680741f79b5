/*
 * Runs the locate program for a desktop-search query and turns its result into file items or a
 * SpotlightException. arguments() builds the vector, and one process-wide runner slot, which tests
 * may replace, runs it. The NUL-separated output is split into hits that hit() reads back by
 * index. A failure is sorted into a missing program, an unreadable database or another failure,
 * with the first line of the error output appended.
 */
#include "engines/LocateQuery.h"

#include "platform/Exceptions.h"

namespace vx {

namespace {

ProcessRunner& runnerSlot() {
    // The static is created on first use with a runner that forwards to runProcess;
    // setProcessRunner assigns into this same object, so a replacement holds for every later
    // query.
    static ProcessRunner runner = [](const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const std::function<bool()>& stop) {
        return runProcess(program, arguments, stop);
    };
    return runner;
}

// The first line of the program's error output, without its line end.
std::string firstLine(const std::string& text) {
    const std::size_t end = text.find_first_of("\r\n");
    return text.substr(0, end);
}

std::string withDetail(std::string text, const std::string& detail) {
    // Empty error output adds nothing; otherwise the detail follows on a new line, in parentheses.
    if (!detail.empty())
        text += "\r(" + detail + ")";
    return text;
}

[[noreturn]] void programMissing(const std::string& program) {
    throw SpotlightException(SpotlightException::Cause::ProgramMissing,
                             "The desktop search failed: the locate program \"" + program +
                                 "\" is missing or cannot be started.");
}

// The program ran and failed. Its error output names the database when it could not
// open or read it (the program reads nothing else); a database that is not there at
// all is missing whatever the program says.
[[noreturn]] void programFailed(const std::string& program, const std::string& database,
                                const ProcessOutcome& outcome) {
    const std::string detail = firstLine(outcome.standardError);
    const std::optional<FileItem> file = FileItem::forPath(database);
    // A crash never blames the database. Otherwise the database is blamed when its file is absent,
    // or when the error line names it, starts with "pread:" or mentions "database".
    const bool databaseAtFault = !outcome.crashed &&
                                 (!file || !file->Exists() || detail.find(database) != std::string::npos ||
                                  detail.rfind("pread:", 0) == 0 || detail.find("database") != std::string::npos);
    if (databaseAtFault)
        throw SpotlightException(SpotlightException::Cause::DatabaseUnreadable,
                                 withDetail("The desktop search failed: the locate database \"" + database +
                                                "\" is missing or unreadable.",
                                            detail));
    const std::string how = outcome.crashed ? "was ended by a signal"
                                            : "ended with error status " + std::to_string(outcome.exitStatus);
    throw SpotlightException(SpotlightException::Cause::ProgramFailed,
                             withDetail("The desktop search failed: the locate program \"" + program + "\" " +
                                            how + ".",
                                        detail));
}

} // namespace

std::string escapeLocateGlob(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        // Each glob character and each backslash gets one backslash before it, so "a*b" becomes
        // "a\*b" and is matched literally.
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::vector<std::string> LocateQuery::arguments() const {
    std::vector<std::string> args;
    // Base names only, NUL-separated output (names may hold line breaks).
    args.push_back("--basename");
    args.push_back("--null");
    if (caseInsensitive)
        args.push_back("-i");
    if (!databasePath.empty()) {
        args.push_back("-d");
        args.push_back(databasePath);
    }
    args.push_back("--");
    // The escaped text is wrapped in stars, so "re" becomes "*re*" and matches any base name
    // containing it.
    args.push_back("*" + escapeLocateGlob(text) + "*");
    return args;
}

void LocateQuery::Run(const std::function<bool()>& stopRequested) {
    hits_.clear();
    stopped_ = false;
    const ProcessRunner& runner = runnerSlot();
    // An empty runner slot and a process that could not start are both reported as a missing
    // program.
    if (!runner)
        programMissing(program);
    const ProcessOutcome outcome = runner(program, arguments(), stopRequested);
    if (!outcome.started)
        programMissing(program);
    // A stopped run raises nothing, whatever the exit status, and leaves hits_ empty, since it was
    // cleared above.
    if (outcome.stopped) {
        stopped_ = true;
        return;
    }
    if (outcome.exitStatus == 1 && outcome.standardError.empty() && !outcome.crashed)
        return;  // no hits
    if (outcome.crashed || outcome.exitStatus != 0)
        programFailed(program, databasePath.empty() ? std::string(kSystemLocateDatabase) : databasePath, outcome);
    const std::string& out = outcome.standardOutput;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\0', start);
        if (end == std::string::npos)
            end = out.size();
        // Empty pieces between two NULs add no hit, and neither does a path for which
        // FileItem::forPath gives nothing.
        if (end > start) {
            if (auto item = FileItem::forPath(std::string_view(out).substr(start, end - start)))
                hits_.push_back(std::move(*item));
        }
        start = end + 1;
    }
}

const FileItem& LocateQuery::hit(int index) const {
    if (index < 0 || index >= hitCount())
        throw OutOfBoundsException("locate hit " + std::to_string(index));
    return hits_[static_cast<std::size_t>(index)];
}

void LocateQuery::setProcessRunner(ProcessRunner runner) { runnerSlot() = std::move(runner); }
bool LocateQuery::hasProcessRunner() { return static_cast<bool>(runnerSlot()); }
ProcessRunner LocateQuery::processRunner() { return runnerSlot(); }

} // namespace vx
