#pragma once
// The export thread: writes one catalogue to a file chosen by the user, as the XML
// interchange file (its `disks` rows, then its `paths` rows) or as tab-separated text
// (its `paths` rows only, one line each, ten fields, no header).
//
// Promise: rows are streamed from one query straight to a new file beside the
// destination, one row in memory at a time, and only a complete file, synced, takes the
// destination's place: a stop request (which ends the run after the row in progress, or
// at once inside a long query), a failure or a kill leaves the destination as it was.
// Every way the run ends clears the database-busy flag. Failures (a destination that
// cannot be written, a catalogue that cannot be read or lacks a column the file
// carries, which is refused before the file is made) beep and show a message in the
// database's words, never the finish text. Values that lost a line break (no value of
// the file holds one) are counted and told once when the export has finished.
//
// The thread writes its progress into the import/export window that started it (when
// there is one) just before each switch to the event loop, the only moments at which
// the window can show it.

#include "platform/BusyFlag.h"
#include "platform/FileItem.h"
#include "platform/SqlDatabase.h"
#include "platform/TextStreams.h"
#include "platform/Thread.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vx {

class DatabaseField;
class porterProgrW;

class Xporter : public Thread {
public:
    // Set by the window before Run.
    // The number of `paths` rows the window counted: the bar's maximum and the total of
    // the texts.
    double sumNo = 0;
    // True: XML interchange file; false: tab-separated text.
    bool toXML = false;
    std::optional<FileItem> piXdatabase;  // the catalogue to export
    std::optional<FileItem> outputFile;   // the destination from the save dialog
    // The window that shows the progress; none in tests and benchmarks.
    std::weak_ptr<class porterProgrW> mother;

    // The run's own.
    std::unique_ptr<SqlDatabase> xpdb;
    // The `paths` row being written, one text per attribute: ppath, name, itype, disk,
    // size, dcr, dmd, vis, mt, mc (prepared for the chosen format).
    std::array<std::string, 10> recField;
    std::unique_ptr<TextOutputStream> xtOutRiver;
    // Stop request: the window sets it; the run tests it after each row it has written.
    bool stopper = false;
    // `paths` rows written so far.
    std::int32_t rowCount = 0;
    // Values written without the line breaks they held.
    std::int64_t lineBreakValues = 0;
    // The run ended with every row written and the finish text shown.
    bool completed = false;

    // One line for the row in recField: the `record` element, or the ten fields
    // joined by tabs.
    void XMLwriter();
    void TXTwriter();

    static std::string txt_recordsexported();  // "records exported"
    static std::string txt_recordexported();   // "record exported" (a count of one)
    static std::string txt_cannotwrite();      // "The file couldn't be written"
    // "XXXNUMBERXXX values held line breaks, which the file leaves out", and its form for
    // one value.
    static std::string txt_linebreaks();
    static std::string txt_linebreaks1();
    static std::string lineBreaksText(std::int64_t values);
    // "5 records of 1234"; "Finished - 1234 records exported".
    static std::string progressText(std::int64_t done, double total);
    static std::string finishText(double total);

protected:
    void Event_Run() override;
    void Failed(std::exception_ptr error) override;
    const char* threadName() const override { return "Xporter"; }

private:
    void run();
    void writeDisks();
    void writePaths();
    void fillRecord(const std::array<DatabaseField*, 10>& columns);
    void write(std::string_view text);
    void showProgress();
    // Ends the run as failed: closes what is open, beeps and shows `message`.
    void fail(const std::string& message);
    // What the failure message says of the catalogue: the database's words after its
    // file's name ("Photos.vrx: no such column: name").
    std::string databaseSaid(const std::string& message) const;
    // A connection, a query or a row that the catalogue could not give: the export has
    // failed, it is never "Finished".
    void readFailed();
    // The last statement ended because a stop was asked for: no failure.
    bool stoppedStatement() const;
    void end();
    std::shared_ptr<class porterProgrW> window() const;

    BusyFlag::Share busy_;  // the run's share of the database-busy flag, let go by end()

    std::string line_;
    bool failed_ = false;
};

} // namespace vx
