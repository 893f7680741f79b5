#pragma once
// The one wait on a busy catalogue. A catalogue in the write-ahead log shuts out a new
// connection while another connection (of this program or another) does the log's
// housekeeping: taking the file back to the rollback journal, recovering the log after a
// kill, copying the log into the file as its last connection closes. Each step lasts a
// moment, so SqlDatabase::Connect waits it out, through the schema read and the
// connection's first statement; any other busy file is an error reported at once.
//
// The promise: each refusal is judged afresh from what the housekeeping leaves on the
// files, never from what the holder's threads are doing. It is waited for while the
// files show a step (the recovery's own refusal, the switch's journal keeping the first
// page as it was in the log, the log gone while the file still says it is in it), while
// this program holds the file (it holds a catalogue in the log exclusively only for that
// housekeeping), and while the database file keeps being written with its log and its
// journal left be: the log copied into the file. Any other holder, asleep, computing or
// writing (its log or its journal written or only touched), is reported once the file
// has gone that long unwritten by housekeeping: kUnclearGrace. No wait lasts longer than
// 30 s in all (BusyWait), nor past the caller's stop request, nor goes on once the
// program is asked to end (Application::terminating): it then gives up at once.

#include "platform/BusyWait.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct sqlite3;

namespace vx {

class HousekeepingWait {
public:
    // How long refusals that show no step of the housekeeping are tried again while the
    // files stay as they are: enough for the end of a step on a loaded machine (a quarter
    // of a second let one such step in some hundreds through as a failure), still short
    // beside the wait of a step that shows itself.
    static constexpr std::chrono::milliseconds kUnclearGrace{1000};

    // `path`: the database file, as the connection opened it.
    explicit HousekeepingWait(std::string path) : path_(std::move(path)) {}

    // `db`, a connection to the file, was just refused as busy: true when the refusal is
    // worth another try after a pause, false when it is to be reported now.
    bool worthWaiting(sqlite3* db, const std::function<bool()>& stopRequested);
    // The pause before the next try: inside a cooperative thread the others run; on the
    // GUI thread the windows keep painting and answering.
    void pause() const { whole_.pauseAnswering(); }

    // What one of the catalogue's files looks like: its size (-1 when it is missing) and
    // the time it was last written.
    struct FileSeen {
        std::int64_t size = -1;
        std::int64_t written = 0;  // in nanoseconds
        bool operator==(const FileSeen&) const = default;
    };
    // The database file, its log and its journal. The copy of the log into the file
    // writes the file alone; a writer at work writes its log or its journal.
    struct FilesSeen {
        FileSeen file, log, journal;
    };

private:
    std::string path_;
    BusyWait whole_;  // the whole wait: 30 s
    // Since when the refusals have shown no step of the housekeeping, and the files as
    // last seen.
    std::optional<BusyWait::Clock::time_point> unclearSince_;
    FilesSeen seen_;
};

} // namespace vx
