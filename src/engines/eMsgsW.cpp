#include "engines/eMsgsW.h"

#include "app/App.h"
#include "platform/Controls.h"
#include "platform/FileItem.h"
#include "platform/Graphics.h"
#include "platform/SqlDatabase.h"
#include "platform/WindowAccessor.h"
#include "store/TextFunctions.h"

namespace vx {

eMsgsW::eMsgsW() : Window(Kind::Floating) {
    setSize(300, 150);
    setMinSize(64, 64);
    setMaxSize(32000, 32000);
    setResizable(true);
    setCloseBox(true);
    setMaximizeButton(true);
    setMinimizeButton(true);
    setTitle("");
    setAccessibleName("Error report");  // untitled, but screen readers must call it something
    // A report comes while the user types elsewhere (the search field): the keys must not
    // go into the log. The log stays editable for a click into it.
    setShowsWithoutFocus(true);

    auto& log = addControl<EditField>("errorDescEF", Rect{0, 35, 300, 115},
                                      LockLeft | LockTop | LockRight | LockBottom, EditField::MultiLine);
    log.setBorder(true);
    log.setReadOnly(false);
    log.setMaxLength(0);
    log.setTextColor(Color(0, 0, 0));
    log.setBackColor(Color(255, 255, 255));
    log.setTextFont("System");
    log.setTextSize(10);
    log.setScrollBars(true, true);
    log.setAcceptsTab(false);

    auto& heading = addControl<StaticText>("whoReports", Rect{8, 7, 284, 20}, LockLeft | LockTop | LockRight);
    heading.setAlignment(TextAlign::Left);
    heading.setTextColor(Color(255, 255, 255));
    heading.setTextFont("System");
    heading.setTextSize(10);
    heading.setTextBold(false);
    // White text needs a dark ground to be read on the window's light one.
    heading.setBackColor(Color(72, 72, 72));
    log.setLabel(&heading);
}

void eMsgsW::Event_Open() {
    whoReports().setTextFont(App().defFontName);
    errorDescEF().setTextFont(App().defFontName);
}

eMsgsW& eMsgsW::instance() { return vx::instance<eMsgsW>(); }

EditField& eMsgsW::errorDescEF() const { return control<EditField>("errorDescEF"); }
StaticText& eMsgsW::whoReports() const { return control<StaticText>("whoReports"); }

void eMsgsW::report(const std::string& heading, const std::string& line, bool bringToFront) {
    // Held for the whole report: the window cannot go away between the steps.
    auto w = instancePtr<eMsgsW>();
    if (bringToFront)
        w->show();
    w->whoReports().setText(heading);
    // Appending scrolls the newest line into view.
    w->errorDescEF().appendText(line);
    // The whole window, title bar included, must stay on the screen.
    w->placeInScreenCorner();
}

bool connectOrReport(SqlDatabase& db, const FileItem& file, const char* heading) {
    if (db.Connect())
        return true;
    reportDatabaseError(heading, file.Name(), db.ErrorCode(), db.ErrorMessage());
    return false;
}

void FirstDatabaseError::note(const SqlDatabase& db) {
    if (db.interrupted()) {
        stopped_ = true;
    } else if (!failed_ && db.Error()) {
        failed_ = true;
        code_ = db.ErrorCode();
        message_ = db.ErrorMessage();
    }
}

void FirstDatabaseError::noteMissingColumns(SqlDatabase& db, const std::string& table, const std::string& columns) {
    if (failed_ || stopped_)
        return;
    if (!db.SQLSelect("SELECT " + columns + " FROM " + table + " LIMIT 0"))
        note(db);
    if (failed_ || stopped_)
        return;
    failed_ = true;
    code_ = 0;
    message_ = "the " + table + " table lacks one of the columns " + columns;
}

void FirstDatabaseError::report(const char* heading, const std::string& fileName) const {
    if (failed_)
        reportDatabaseError(heading, fileName, code_, message_);
}

void reportDatabaseError(const char* heading, const std::string& fileName, int errorCode,
                         const std::string& errorMessage) {
    eMsgsW::report(heading, errorReportLine(gfs::platformNewLine(), fileName, errorCode, errorMessage));
}

std::string errorReportLine(const std::string& lineEnd, const std::string& fileName, int errorCode,
                            const std::string& errorMessage) {
    return lineEnd + fileName + ":> " + std::to_string(errorCode) + ": " + errorMessage;
}

} // namespace vx
