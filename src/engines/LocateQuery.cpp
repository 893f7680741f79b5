#include "engines/LocateQuery.h"

#include "platform/Exceptions.h"

namespace vx {

namespace {

ProcessRunner& runnerSlot() {
    static ProcessRunner runner = [](const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const std::function<bool()>& stop) {
        return runProcess(program, arguments, stop);
    };
    return runner;
}

const char* kSpotlightError = "A Spotlight error occurred.";

} // namespace

std::string escapeLocateGlob(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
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
    args.push_back("*" + escapeLocateGlob(text) + "*");
    return args;
}

void LocateQuery::Run(const std::function<bool()>& stopRequested) {
    hits_.clear();
    stopped_ = false;
    const ProcessRunner& runner = runnerSlot();
    if (!runner)
        throw SpotlightException(kSpotlightError);
    const ProcessOutcome outcome = runner(program, arguments(), stopRequested);
    if (!outcome.started)
        throw SpotlightException(kSpotlightError);
    if (outcome.stopped) {
        stopped_ = true;
        return;
    }
    if (outcome.crashed)
        throw SpotlightException(kSpotlightError);
    if (outcome.exitStatus == 1 && outcome.standardError.empty())
        return;  // no hits
    if (outcome.exitStatus != 0)
        throw SpotlightException(kSpotlightError);
    const std::string& out = outcome.standardOutput;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\0', start);
        if (end == std::string::npos)
            end = out.size();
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
