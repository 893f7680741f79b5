#pragma once
// The import/export window ("Porter"): the one window through which the user exports a
// catalogue to the XML interchange file or to tab-separated text, or imports an XML
// interchange file into an open catalogue or a new one. The menu commands reach it
// through its accessor (installPorterWindow puts it behind PorterProgrWSeam), show it
// and set which command it serves; OK then asks for the files and starts the export
// thread (xp) or the import thread (ip), which write their progress into the window.
//
// Promises:
// - While a thread runs the window stays: OK (and, for an import, Cancel and Escape)
//   only ask the thread to stop, and the window manager's close is refused. Once no
//   thread runs, OK, Cancel, Escape and the window manager's close all close it.
// - The window starts at most one thread; once an import has started, the import page
//   no longer acts on anything.
// - After a stop or a failure the thread's end closes the window; after a finished job
//   it waits for OK, showing the thread's final text.
//
// Opening lists App().databases in both popups; a thread of the window then counts each
// catalogue's `paths` rows on a connection that gives the other windows and threads
// their turns, so a catalogue of millions of rows never holds the program. A row chosen
// before its count has come changes nothing until the count comes. A catalogue that
// cannot be counted is not exported or imported into: choosing it shows OK all the same
// (the export prompt tells the failure), and OK then beeps and tells what the database
// said, leaving the window as it was.

#include "app/ToolWindows.h"
#include "platform/FileItem.h"
#include "platform/Timer.h"
#include "platform/Window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx {

class PagePanel;
class PopupMenu;
class ProgressBar;
class PushButton;
class RadioButton;
class StaticText;
class Xporter;
class imPorter;

class porterProgrW : public Window, public PorterWindowServices {
public:
    porterProgrW();
    ~porterProgrW() override;

    // --- fields --------------------------------------------------------------------------
    // A thread has been started (OK no longer starts one).
    bool phase2 = false;
    // The `paths` row count of each offered catalogue, at its popup row, filled in popup
    // order as the counting goes; -1 for one that could not be connected or counted.
    std::vector<double> dbsum;
    // The chosen catalogue: exported, or receiving the import; none when none is chosen.
    std::optional<FileItem> piXdb;
    std::int32_t noOFselected = 0;
    std::shared_ptr<Xporter> xp;
    std::shared_ptr<imPorter> ip;
    // The thread has done its work without a stop request.
    bool finished = false;

    // --- what the menu commands set (PorterWindowServices) --------------------------------
    void Show() override;
    bool toXML() const override { return toXML_; }
    void setToXML(bool on) override;
    bool importing() const override { return importing_; }
    void setImporting(bool on) override;
    void setPagePanel1Value(int page) override;
    void setPorterText1(const std::string& text) override;

    // --- localised texts -------------------------------------------------------------------
    static std::string txt_export();     // "Export"
    static std::string txt_recordsto();  // "records to"
    static std::string txt_recordto();   // "record to" (a count of one)
    static std::string txt_tofile();     // "file"
    static std::string txt_dberror();    // "Error accessing selected database"
    static std::string txt_ontoitself(); // "A catalogue cannot be exported onto itself"
    static std::string dlg_prompt();     // "Select XML file to import"
    static std::string dlg_tit();        // "Import XML file"

    // The export prompt: "Export 1234 records to XML file?".
    static std::string exportPrompt(double rows, bool xml);
    // The proposed name of an export of `catalogueName`: ".vrx" (any letter case)
    // replaced by ".xml" or ".txt", or that added.
    static std::string defaultExportName(const std::string& catalogueName, bool xml);

    // --- controls ----------------------------------------------------------------------------
    PagePanel& PagePanel1() const;
    ProgressBar& exPorterProgBar() const;
    StaticText& porterText() const;
    PopupMenu& dbPopList() const;
    RadioButton& importOption(int index) const;
    StaticText& porterText1() const;
    PopupMenu& dbPopList1() const;
    PushButton& PushButton_ok() const;
    PushButton& PushButton_cancel() const;

    // --- handlers ------------------------------------------------------------------------------
    void dbPopList_Change();
    void importOption_Action(int index);
    void dbPopList1_Change();
    void PushButton_ok_Action();
    void PushButton_cancel_Action();
    void PushButton_cancel_Open();

    // A started thread has not ended yet.
    bool threadRunning() const;
    // The thread's last step: `closeWindow` after a stop or a failure. The close itself
    // comes from the event loop once the thread has ended.
    void threadEnded(bool closeWindow);

protected:
    void Event_Open() override;
    bool Event_CancelClose(bool appQuitting) override;
    bool Event_KeyDown(const KeyEvent& key) override;
    // The application is asked to end: a running job stops as Cancel would stop it.
    void Event_StopWork() override;

private:
    class Counter;
    // The count of popup row `row` has come: a choice waiting for it takes effect.
    void counted(int row);
    void startExport();
    void startImport();
    // The catalogue at popup row `row` when it could be counted; none otherwise.
    std::optional<FileItem> offered(int row) const;
    // OK on a catalogue whose count failed: beeps and tells what the database said.
    // False (and nothing done) when the count of popup row `row` did not fail.
    bool refuseUncounted(int row);
    void closeByCode();
    std::shared_ptr<class porterProgrW> self();

    bool toXML_ = false;
    bool importing_ = false;
    bool codeClose_ = false;
    Timer closer_;
    // The thread that counts the offered catalogues, started when the window opens.
    std::shared_ptr<Counter> counter_;
    // Beside dbsum, row for row: what the database said when that count failed ("" for
    // a count that came).
    std::vector<std::string> countFailures_;
    // The program is ending: the counting stops.
    bool stopCounting_ = false;
};

// Puts the window behind the menu commands' accessor (PorterProgrWSeam). Start-up calls
// it once.
void installPorterWindow();

} // namespace vx
