#pragma once
// The lister window: works through the listing queue gfs.droppedItems newest first.
// For each item it has the counting thread (xcounter) count what lies below it,
// settles the target catalogue by the work mode, and hands item, target and label to
// the listing thread (xlister). 5 seconds after a listing it moves on to the next
// queued item or closes. While it is open it holds the worker-busy flag.
//
// There is at most one lister window; main windows and tests reach it through showFor().

#include "platform/BusyFlag.h"
#include "platform/FileItem.h"
#include "platform/Timer.h"
#include "platform/Window.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vx {

class Date;
class EditField;
class MainWindowServices;
class PagePanel;
class PopupMenu;
class ProgressBar;
class PushButton;
class StaticText;
class xcounter;
class xlister;

// How the target catalogue of a listing is chosen, tested in this order.
enum class WorkMode {
    OneToOne,        // a new catalogue per listing in the database folder, named after the item
    Periodic,        // the catalogue of the current year, month, week or day in the database folder
    ChooseCatalogue  // the open catalogue picked in the window, confirmed with OK
};

class listerW : public Window {
public:
    listerW();
    ~listerW() override;

    // The accessor, the entry point of main windows (startListerProcess) and tests: the open
    // lister window, or builds one (its Open event takes the newest queued item), shows
    // it, brings it forward and records `launcher`.
    static std::shared_ptr<listerW> showFor(const std::weak_ptr<MainWindowServices>& launcher = {});
    // The open lister window, or nullptr; never builds one.
    static std::shared_ptr<listerW> existing();

    // What a main window's startListerProcess asks of the window it got from the
    // accessor: show it in front, record the launcher.
    void Show();
    void setLauncher(std::weak_ptr<MainWindowServices> window);

    // The work mode as the store's settings give it right now.
    static WorkMode workMode();

    // --- fields ----------------------------------------------------------------
    // The item now counted and listed (the last queue element when its count began).
    std::optional<FileItem> droppedItem;
    bool listing = false;
    std::shared_ptr<xlister> ml;
    std::int32_t noOfColumns = 0;
    std::string colNames;
    // Which optional columns (size, dcr, dmd, vis, mt, mc) the listing fills; read by
    // the listing thread for every row.
    std::array<bool, 6> activeAddOptions{};
    bool ButCloseIsNext = false;
    bool counting = false;
    // This window's share of the worker-busy flag, from its opening to its closing.
    BusyFlag::Share workerBusy;
    // The main window that last opened the lister; never read here.
    std::weak_ptr<MainWindowServices> launcher;
    std::shared_ptr<xcounter> mc;
    std::string disklabel;
    // Fires once, 5 seconds after a listing has ended (tests may shorten the period).
    Timer Timer1;

    // The progress text's height; an end text naming a failure's cause or unreadable
    // folders wraps over the progress bar's place as well, which is hidden then.
    static constexpr int kMeterHeight = 22;
    static constexpr int kLongEndHeight = 46;

    // --- localised texts ---------------------------------------------------------
    static std::string st_disllabel();
    static std::string st_numtoadd();
    static std::string txt_counting();
    static std::string txt_nodbfolder();
    // "No database is open to list into. Open a database or make a new one first."
    static std::string msg_nodatabase();

    // --- controls ------------------------------------------------------------------
    PagePanel& PagePanel1() const;
    StaticText& noOFitems() const;
    PopupMenu& dbsSelectc() const;
    StaticText& listerWinfo() const;
    StaticText& progresMeter() const;
    ProgressBar& Lprogress() const;
    EditField& disklabelfield() const;
    StaticText& disklabeltext() const;
    PushButton& PushButton_cancel() const;
    PushButton& PushButton_ok() const;

    // --- handlers and operations -----------------------------------------------------
    void noOFitems_MouseExit();
    void noOFitems_MouseEnter();
    void dbsSelectc_Change();
    void dbsSelectc_MouseEnter();
    void progresMeter_MouseEnter();
    void disklabelfield_TextChange();
    void disklabeltext_Open();
    void Timer1_Action();
    void PushButton_cancel_Action();
    void PushButton_ok_Action();

    // The column probe: which optional columns the catalogue has (sets
    // activeAddOptions and colNames); the number of them.
    std::int32_t getDBsNumOfColums(const FileItem& file);
    void startTheLister();
    // Automatic modes: names and, where needed, creates the target, then starts the
    // listing. Called by the counting thread at the end of a count.
    void goon();
    // True closes the window; False resets it and starts on the next queued item.
    void loopOrEnd(bool close);
    // Takes the newest queued item and starts its count.
    void startListerProcess();

    // Queue index of droppedItem when its count began.
    std::size_t droppedIndex() const { return droppedIndex_; }
    // Called by the counting and listing threads as the last step of their run.
    void threadEnded();
    // A counting or listing thread has not ended yet.
    bool threadsRunning() const;

    // --- target names -------------------------------------------------------------------
    // OneToOne: name + ".vrx" in `folder`, else name + "001" ... "999" + ".vrx" (the
    // first that does not exist), else name + "1000" + ".vrx" untested.
    static std::optional<FileItem> oneToOneTarget(const FileItem& folder, const std::string& name);
    // Periodic: "2026.vrx", "2026-03.vrx", "2026-w05.vrx" or "2026-03-12.vrx".
    static std::string periodicName(const std::string& frequency, const Date& today);
    // Weeks start on Monday; week 1 is the week holding 1 January.
    static int weekOfYear(const Date& day);
    // "12 of 345"
    static std::string progressText(std::int64_t done, std::int64_t total);
    // "Finished - 57 records - User canceled" and the like.
    static std::string finalText(std::int64_t records, const std::string& ending);

protected:
    void Event_Open() override;
    void Event_Close() override;
    // The application ends: a running count or listing stops as Cancel stops it.
    void Event_StopWork() override;
    void Event_Activate() override;
    bool Event_CancelClose(bool appQuitting) override;

private:
    // Closes the window from its own code; while a thread runs, once it has ended.
    void closeByCode();
    std::shared_ptr<listerW> self();

    std::size_t droppedIndex_ = 0;
    bool codeClose_ = false;
    bool closePending_ = false;
    Timer closer_;
};

// Installs the lister window's accessor for the main windows (ListerWSeam, whose
// accessor function shares this class's name, so it lives in listerWSeam.cpp): the
// start-up calls it once, before the first main window opens.
void installListerWindow();

} // namespace vx
