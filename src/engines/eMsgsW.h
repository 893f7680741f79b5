#pragma once
// The error-report window: a small untitled floating window with a heading naming who
// reports ("whoReports") and a growing log ("errorDescEF"), one line per database
// error met while the engines or the database functions work unattended. Nothing waits
// for the user: a writer adds its line, the window moves, frame included, into the
// bottom-right corner of the main screen with the newest line in view, and the writer
// goes on. The window shows without taking the keyboard focus from where the user types.
//
// One shared instance at most, built and shown on first use (eMsgsW::instance());
// closing the window ends it with its log, and the next report starts a new one.

#include "platform/Window.h"

#include <string>

namespace vx {

class EditField;
class FileItem;
class SqlDatabase;
class StaticText;

class eMsgsW : public Window {
public:
    eMsgsW();

    // The open window, built and shown when none is open.
    static eMsgsW& instance();

    EditField& errorDescEF() const;
    StaticText& whoReports() const;

    // The one way a database error is reported: (the window shown and brought to the
    // front when `bringToFront`), the heading replaced, `line` added after the log's
    // present text and scrolled into view, and the whole window, title bar included,
    // moved into the bottom-right corner of the main screen's work area. No yield
    // inside, so reports never interleave.
    static void report(const std::string& heading, const std::string& line, bool bringToFront = false);

protected:
    void Event_Open() override;
};

// Headings of the writers (fixed English texts).
inline constexpr const char* kSearchErrorHeading = "Searching databases i get this error";
inline constexpr const char* kBrowseErrorHeading = "search databases reported this error";

// One log entry: the line end, the catalogue file's name, ":> ", the error code,
// ": " and the database's message as it gave it.
std::string errorReportLine(const std::string& lineEnd, const std::string& fileName, int errorCode,
                            const std::string& errorMessage);

// Reports a failing query or connection on `fileName` under `heading`: one error line
// of errorReportLine's form added to the window's log.
void reportDatabaseError(const char* heading, const std::string& fileName, int errorCode,
                         const std::string& errorMessage);

// Connects `db` (its file set) to read `file`. A catalogue that is gone or cannot be
// read (not a database, damaged, locked by another program) is reported under
// `heading` as a failing query is, never passed over in silence; then false.
bool connectOrReport(SqlDatabase& db, const FileItem& file, const char* heading);

// The first database error met by the queries of one catalogue's pass: the one told for
// it, as the database worded it. A statement ended by a stop is a stop, no error.
class FirstDatabaseError {
public:
    // Takes `db`'s outcome of its last call: a stop, or an error when none is kept yet.
    void note(const SqlDatabase& db);
    // A result lacking `columns` (", "-separated) that every row needs: what the database
    // says when asked for them from `table` is kept, or, should it find them after all,
    // a sentence naming them. Nothing changes after a stop or a kept error.
    void noteMissingColumns(SqlDatabase& db, const std::string& table, const std::string& columns);
    // Adds the kept error to the error-report window under `heading` (reportDatabaseError);
    // nothing when none is kept.
    void report(const char* heading, const std::string& fileName) const;

    bool failed() const { return failed_; }
    bool stopped() const { return stopped_; }
    const std::string& message() const { return message_; }

private:
    bool failed_ = false;   // an error is kept
    bool stopped_ = false;  // a statement ended because a stop was asked
    int code_ = 0;          // the database's result code of the kept error
    std::string message_;   // its words
};

} // namespace vx
