// The application object's events: open, open-document, close and unhandled exceptions.
#include "AppTestSupport.h"

#include "app/AppMenu.h"
#include "platform/BusyWait.h"
#include "platform/Control_p.h"
#include "platform/FileItem.h"
#include "platform/ListBox.h"
#include "platform/Localized.h"
#include "platform/SqlDatabase.h"
#include "platform/Thread.h"
#include "platform/Timer.h"
#include "platform/Window.h"
#include "support/TestSupport.h"
#include "support/ThreadSupport.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using vxtest::AppFixture;
using vxtest::MainWindowDouble;

// Builds the file item for a path by dereferencing what forPath returns; tests compare the
// application's stored and queued items against items built the same way.
vx::FileItem item(const std::filesystem::path& p) {
    return *vx::FileItem::forPath(p.string());
}

std::vector<std::string> queuedPaths() {
    std::vector<std::string> out;
    const auto& q = vx::gfs::state().droppedItems;
    for (std::size_t i = 1; i < q.size(); ++i)
        out.push_back(q[i] ? q[i]->NativePath() : "<none>");
    return out;
}

// Each test gets a fresh application, store state and dialog script from AppFixture, and they are
// torn down again afterwards.
class OpenEvent : public AppFixture {};

// Checks the bar's texts before Event_Open. It then checks that the main window factory runs once,
// after the earlier steps have prepared their state. Last, it checks every menu text that
// Event_Open leaves behind.
TEST_F(OpenEvent, PreparesStateReplacesMenuTextsAndBuildsTheFirstMainWindow) {
    vx::app& a = vx::App();
    EXPECT_EQ(&a, application.get());
    // Before Event_Open the options hold a single false. The same call turns them into six trues,
    // as checked further down.
    EXPECT_EQ(a.addOptions, std::vector<bool>{false});
    EXPECT_EQ(vx::FileListNewDisk().text(), "List New Disk ...");
    EXPECT_EQ(vx::FileNewDBWindow().text(), "New Vaultrix Window");
    EXPECT_EQ(vx::dbfunctionsmenu().text(), "Database Functions");

    // The window sees the state that the earlier steps prepared.
    int built = 0;
    // This is set inside the factory, so it proves the order: the window is built only after the
    // divider, the preferences item and the replaced texts all exist.
    bool sawPreparedState = false;
    vx::setMainWindowFactory([&] {
        ++built;
        sawPreparedState = a.platformDivider == "/" && a.prefsFoit.has_value() &&
                           vx::FileListNewDisk().text() == "Add disk or folder ...";
    });
    // The factory runs synchronously inside Event_Open, so built and sawPreparedState can be read
    // right after the call.
    a.Event_Open();

    EXPECT_EQ(built, 1);
    EXPECT_TRUE(sawPreparedState);
    EXPECT_EQ(a.addOptions, std::vector<bool>(6, true));
    EXPECT_EQ(a.platformDivider, "/");
    // This is an ASSERT because the next line dereferences prefsFoit.
    ASSERT_TRUE(a.prefsFoit.has_value());
    EXPECT_TRUE(a.prefsFoit->Exists());

    // These are the texts after Event_Open, including one item looked up by name and not through
    // an accessor.
    const std::pair<vx::MenuItem, const char*> texts[] = {
        {vx::UntitledMenu3(), "File"},
        {vx::UntitledMenu2(), "Edit"},
        {vx::WindowMenu(), "Window"},
        {vx::FileNewDatabaseMenu(), "New Database ..."},
        {vx::FileOpenDatabaseMenu(), "Open Database ..."},
        {vx::FileListNewDisk(), "Add disk or folder ..."},
        {vx::FileNewDBWindow(), "New Vaultrix Client Window"},
        {vx::WindowCloseRBW(), "Close Search or Browser Tab"},
        {vx::dbPorterexporttoTXT(), "Export to TXT ..."},
        {vx::dbPorterexporttoXML(), "Export to XML ..."},
        {vx::dbPorterimportfromXML(), "Import from XML ..."},
        {vx::EditPreferences(), "Preferences ..."},
        {vx::dbfunctionsmenu(), "Database Functions ..."},
        {vx::FileQuit(), "&Quit"},
        {vx::MenuBar::item("WindowAboutCredits"), "About && Credits"},
    };
    // A failure streams the item's name, so a mismatch says which entry it was.
    for (const auto& [menuItem, text] : texts)
        EXPECT_EQ(menuItem.text(), text) << menuItem.name();
}

// Without a factory Event_Open still sets the divider and replaces the texts. The new-window
// action then reports false, because no window could be built.
TEST_F(OpenEvent, WithoutAMainWindowFactoryStillCompletes) {
    vx::App().Event_Open();
    EXPECT_EQ(vx::App().platformDivider, "/");
    EXPECT_EQ(vx::FileNewDBWindow().text(), "New Vaultrix Client Window");
    EXPECT_FALSE(vx::App()._FileNewDBWindow_Action());
}

// Three keys under the app. prefix take effect at two moments. The application is rebuilt after
// the language file is set, and FileQuit already carries its translated text. The File title keeps
// its default until Event_Open and only then reads "Datei". A key that is missing from the file
// leaves its default in place.
TEST_F(OpenEvent, MenuTextsComeFromTheLanguageFileUnderAppKeys) {
    vxtest::TempDir dir;
    vxtest::writeFile(dir / "xx.txt",
                      "app.menu_newdatabase = Neue Datenbank ...\n"
                      "app.menu0_file = Datei\n"
                      "app.kFileQuit = &Beenden\n");
    vx::setLanguageFile((dir / "xx.txt").string());
    // The fixture built its application before the language file was set, so it is replaced here
    // to make the construction read the file.
    application.reset();
    application = std::make_unique<vx::app>();  // the bar reads the built texts now
    EXPECT_EQ(vx::FileQuit().text(), "&Beenden");
    EXPECT_EQ(vx::UntitledMenu3().text(), "File");
    vx::App().Event_Open();
    // The file is cleared before the checks, which shows that the texts were copied at Event_Open
    // and do not follow the file afterwards.
    vx::setLanguageFile("");
    EXPECT_EQ(vx::FileNewDatabaseMenu().text(), "Neue Datenbank ...");
    EXPECT_EQ(vx::UntitledMenu3().text(), "Datei");
    // The file has no key for this item, so the default English text stays.
    EXPECT_EQ(vx::FileOpenDatabaseMenu().text(), "Open Database ...");
}

// ---- Open-document requests ----

enum class Item {
    // The name is matched on the .vrx extension in upper case. The content is not a database, so
    // the name alone decides.
    CatalogueByName,
    // This is a .dat file, recognised only by the type and creator codes set on it.
    CatalogueByCodes,
    Folder,
    PlainFile,
    // This directory's name ends in .vrx, yet the table expects it to be listed as a folder and
    // not added.
    FolderNamedLikeCatalogue,
    // This is a symbolic link whose target is an existing directory.
    LinkToFolder,
    // This is a directory symlink to a path that is never created.
    BrokenLink,
    Missing,  // a mistyped path, or an option such as "--version"
    // This is a .vrx path with nothing behind it.
    MissingCatalogue,
    // This is a symlink named like a catalogue, pointing at a .vrx file that never exists.
    LinkToMissingCatalogue,
};

// The message that names the requested item.
const char* const kNamesTheItem = "(names the item)";

// One row of the open-document table gives three things: how to build the target, the state before
// the request, and everything the request must lead to.
struct DocCase {
    const char* label;
    Item item;
    bool haveCatalogue;  // App.databases holds one catalogue before the request
    // When set, the store's wListerInAction flag is held for the whole request.
    bool workerBusy;
    // This means the target must end up as the last entry of databases, with the list exactly one
    // longer.
    bool expectAdded;
    // This means the queue must hold exactly one path: the target's, or for a link to a folder,
    // the folder it resolves to.
    bool expectQueued;
    int expectListerStarts;  // on the main window opened last
    int expectBeeps;
    // For kNamesTheItem the test compares by address, not by text, and replaces it with
    // msg_nosuchitem for the target.
    const char* expectMessage;  // "" for none
};

// Catalogues are added whether or not the worker is busy. Folders and files are queued only when a
// catalogue exists and the worker is idle, and then the newest window starts the lister. With no
// catalogue, "Need some database" wins even over a busy worker. Missing and broken items get one
// beep and the no-such-item message in every state tried.
const DocCase kDocCases[] = {
    {"catalogue by name (upper case)", Item::CatalogueByName, false, true, true, false, 0, 0, ""},
    {"catalogue by type and creator", Item::CatalogueByCodes, true, false, true, false, 0, 0, ""},
    {"folder, no searched catalogue", Item::Folder, false, false, false, false, 0, 1, "Need some database"},
    {"file, no searched catalogue", Item::PlainFile, false, true, false, false, 0, 1, "Need some database"},
    {"folder, worker idle", Item::Folder, true, false, false, true, 1, 0, ""},
    {"file, worker idle", Item::PlainFile, true, false, false, true, 1, 0, ""},
    {"folder, worker busy", Item::Folder, true, true, false, true, 0, 1, "Do not disturb, I'm listing."},
    {"folder named x.vrx is listed", Item::FolderNamedLikeCatalogue, true, false, false, true, 1, 0, ""},
    {"link to a folder queues the folder", Item::LinkToFolder, true, false, false, true, 1, 0, ""},
    {"link that leads nowhere is refused", Item::BrokenLink, true, false, false, false, 0, 1, kNamesTheItem},
    {"missing item is refused", Item::Missing, true, false, false, false, 0, 1, kNamesTheItem},
    {"missing item, no searched catalogue", Item::Missing, false, false, false, false, 0, 1, kNamesTheItem},
    {"missing item, worker busy", Item::Missing, true, true, false, false, 0, 1, kNamesTheItem},
    {"missing catalogue is refused", Item::MissingCatalogue, false, false, false, false, 0, 1, kNamesTheItem},
    {"link to a missing catalogue is refused", Item::LinkToMissingCatalogue, false, false, false, false, 0, 1,
     kNamesTheItem},
};

// Each row of kDocCases runs as its own test with a fresh fixture.
class OpenDocument : public AppFixture, public ::testing::WithParamInterface<DocCase> {};

TEST_P(OpenDocument, CataloguesAreAddedOtherItemsQueued) {
    const DocCase& c = GetParam();
    vxtest::TempDir dir;
    // existing.vrx is written in every case, so the directory looks the same each time. It is
    // pushed into databases only when haveCatalogue is set.
    vxtest::writeFile(dir / "existing.vrx", "");
    std::filesystem::path target;
    switch (c.item) {
    case Item::CatalogueByName:
        target = dir / "Backups.VRX";
        vxtest::writeFile(target, "not a database at all");
        break;
    case Item::CatalogueByCodes:
        target = dir / "typed.dat";
        vxtest::writeFile(target, "");
        // If either code cannot be stored on this file system, the case is skipped instead of
        // failing.
        if (!item(target).setMacType("BINA") || !item(target).setMacCreator("VtRx"))
            GTEST_SKIP() << "the file system takes no extended attributes";
        break;
    case Item::Folder:
        target = dir / "photos";
        std::filesystem::create_directory(target);
        break;
    case Item::PlainFile:
        target = dir / "notes.txt";
        vxtest::writeFile(target, "x");
        break;
    case Item::FolderNamedLikeCatalogue:
        target = dir / "z.vrx";
        std::filesystem::create_directory(target);
        break;
    case Item::LinkToFolder:
        std::filesystem::create_directory(dir / "photos");
        target = dir / "link";
        std::filesystem::create_directory_symlink(dir / "photos", target);
        break;
    case Item::BrokenLink:
        target = dir / "link";
        // Nothing named gone is ever created, so the link resolves to nothing.
        std::filesystem::create_directory_symlink(dir / "gone", target);
        break;
    case Item::Missing:
        // No file is created here. The path is left missing on purpose.
        target = dir / "--version";
        break;
    case Item::MissingCatalogue:
        target = dir / "Photos.vrx";
        break;
    case Item::LinkToMissingCatalogue:
        target = dir / "Photos.vrx";
        // This is a file symlink whose .vrx target is never written.
        std::filesystem::create_symlink(dir / "gone.vrx", target);
        break;
    }
    // A link to a folder is expected in the queue as the directory it points at. Every other item
    // is queued under its own path.
    const std::filesystem::path queuedAs = c.item == Item::LinkToFolder ? dir / "photos" : target;

    vx::app& a = vx::App();
    if (c.haveCatalogue)
        a.databases.push_back(item(dir / "existing.vrx"));
    // The size is taken after the optional push, so "added" means one more entry that equals the
    // target.
    const std::size_t before = a.databases.size();
    // It takes a hold only in the busy cases. It lives to the end of the test, so the flag stays
    // set through the request.
    vx::BusyFlag::Share workerBusy;
    if (c.workerBusy)
        workerBusy = vx::gfs::state().wListerInAction.hold();
    // Two windows are registered in order, so the test can show that only the one registered last
    // starts the lister.
    auto first = openMainWindow();
    auto last = openMainWindow();

    a.Event_OpenDocument(item(target));

    const bool added = a.databases.size() == before + 1 && a.databases.back() == item(target);
    EXPECT_EQ(added, c.expectAdded);
    // A refused or queued item must leave the list's length unchanged, which is stricter than "the
    // target is not last".
    if (!c.expectAdded) {
        EXPECT_EQ(a.databases.size(), before);
    }
    EXPECT_EQ(queuedPaths(), c.expectQueued ? std::vector<std::string>{item(queuedAs).NativePath()}
                                            : std::vector<std::string>{});
    EXPECT_EQ(last->listerStarts, c.expectListerStarts);
    EXPECT_EQ(first->listerStarts, 0);
    EXPECT_EQ(vx::beepCount(), c.expectBeeps);
    // The expected text comes from msg_nosuchitem on the same item. The test does not fix its
    // wording; it only checks below that the text quotes the path.
    const std::string message =
        c.expectMessage == kNamesTheItem ? vx::app::msg_nosuchitem(item(target)) : std::string(c.expectMessage);
    EXPECT_EQ(messages(), message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    if (c.expectMessage == kNamesTheItem) {
        // For the missing case, the message must contain the target in double quotes, such as
        // "<tempdir>/--version".
        EXPECT_NE(message.find('"' + target.string() + '"'), std::string::npos) << message;
    }
}

// Each test name is its label with every non-alphanumeric character replaced by an underscore. For
// example, "folder, worker idle" becomes folder__worker_idle.
INSTANTIATE_TEST_SUITE_P(Cases, OpenDocument, ::testing::ValuesIn(kDocCases),
                         [](const auto& info) {
                             std::string n;
                             for (char ch : std::string(info.param.label))
                                 n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

class OpenDocumentWindows : public AppFixture {};

// Opening the same catalogue twice leaves one entry. With two windows, the second one starts the
// lister. Once the second is unregistered and freed, the first takes the next folder. Both folders
// stay in the queue, and nothing beeps.
TEST_F(OpenDocumentWindows, TheMostRecentOpenMainWindowStartsTheListerAndDuplicatesAreNotAdded) {
    vxtest::TempDir dir;
    vxtest::writeFile(dir / "a.vrx", "");
    std::filesystem::create_directory(dir / "one");
    std::filesystem::create_directory(dir / "two");
    vx::app& a = vx::App();

    // There is no catalogue and no window yet. The first request adds a.vrx, and the second is a
    // duplicate, so the list stays at one.
    a.Event_OpenDocument(item(dir / "a.vrx"));
    a.Event_OpenDocument(item(dir / "a.vrx"));
    ASSERT_EQ(a.databases.size(), 1u);

    auto first = openMainWindow();
    auto second = openMainWindow();
    a.Event_OpenDocument(item(dir / "one"));
    EXPECT_EQ(second->listerStarts, 1);

    // Unregistering before the reset leaves first as the newest registered window for the next
    // request.
    vx::gfs::unregisterMainWindow(second.get());
    second.reset();
    a.Event_OpenDocument(item(dir / "two"));
    EXPECT_EQ(first->listerStarts, 1);
    // Both folders are still queued even though each one started a lister.
    EXPECT_EQ(queuedPaths().size(), 2u);
    EXPECT_EQ(vx::beepCount(), 0);
}

// The registry is left naming a window that no longer exists. The folder must stay queued, with no
// lister started, no beep and no message.
TEST_F(OpenDocumentWindows, WithNoMainWindowTheItemStaysQueued) {
    vxtest::TempDir dir;
    vxtest::writeFile(dir / "a.vrx", "");
    std::filesystem::create_directory(dir / "one");
    vx::app& a = vx::App();
    a.databases.push_back(item(dir / "a.vrx"));
    {
        auto gone = openMainWindow();  // registered, then destroyed without unregistering
    }
    a.Event_OpenDocument(item(dir / "one"));
    EXPECT_EQ(queuedPaths(), std::vector<std::string>{item(dir / "one").NativePath()});
    EXPECT_EQ(vx::beepCount(), 0);
    EXPECT_TRUE(messages().empty());
}

// ---- Close ----

class CloseEvent : public AppFixture {};

// While dbaction is held, quit and closeApplication both refuse, each with one beep, and the
// preferences file stays byte for byte the same. After the release, quit completes, the flipped
// readDefDBs reaches the file, and the beep count stays at two.
TEST_F(CloseEvent, RefusedWithABeepWhileADatabaseJobRunsAndThePreferencesStayUntouched) {
    vx::app& a = vx::App();
    a.Event_Open();
    ASSERT_TRUE(a.prefsFoit.has_value());
    // The file's content is read before the change, so the later comparisons show whether a write
    // happened.
    const std::filesystem::path prefs = a.prefsFoit->NativePath();
    const std::string before = vxtest::readFile(prefs);
    a.readDefDBs = !a.readDefDBs;  // a change that a write would store

    auto job = a.dbaction.hold();
    EXPECT_EQ(a.quit(0), vx::CloseResult::Refused);
    // The beep count reaching two confirms that each refusal beeps once.
    EXPECT_EQ(vx::closeApplication(0), vx::CloseResult::Refused);  // the last main window's close takes the same path
    EXPECT_EQ(vx::beepCount(), 2);
    EXPECT_FALSE(a.closing());
    EXPECT_EQ(vxtest::readFile(prefs), before);

    job.release();
    EXPECT_EQ(a.quit(0), vx::CloseResult::Done);
    EXPECT_TRUE(a.closing());
    // The only change since the first read is the flipped readDefDBs, so a differing file shows it
    // was written on close.
    EXPECT_NE(vxtest::readFile(prefs), before);
    EXPECT_EQ(vx::beepCount(), 2);
}

// Event_Open is never called, so there is no preferences item. The close still completes, and it
// does so without a beep.
TEST_F(CloseEvent, WithoutAPreferencesFileNothingIsWrittenAndTheCloseGoesOn) {
    vx::app& a = vx::App();
    ASSERT_FALSE(a.prefsFoit.has_value());
    EXPECT_EQ(a.quit(0), vx::CloseResult::Done);
    EXPECT_EQ(vx::beepCount(), 0);
}

// ---- A later start without arguments ----

// A main window with a frame, as the registry holds them.
class FramedMainWindow : public vx::Window, public MainWindowDouble {};

// Event_Reopen builds a window only when no registered window is open. Otherwise it shows the one
// opened last, and once that one closes it falls back to the one before. It never shows a message.
TEST_F(OpenEvent, ALaterStartWithoutArgumentsBringsTheLastUsedMainWindowForwardOrOpensOne) {
    vx::app& a = vx::App();
    int built = 0;
    vx::setMainWindowFactory([&] { ++built; });
    a.Event_Reopen();  // none open: one is made
    EXPECT_EQ(built, 1);

    auto first = std::make_shared<FramedMainWindow>();
    auto second = std::make_shared<FramedMainWindow>();
    // Both windows are opened, registered and then hidden. Their visibility afterwards shows which
    // one Event_Reopen brought forward.
    for (const auto& w : {first, second}) {
        w->open();
        vx::gfs::registerMainWindow(w);
        w->hide();
    }
    a.Event_Reopen();
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(second->isVisible());  // no window active: the one opened last
    EXPECT_FALSE(first->isVisible());

    // Closing the window opened last leaves first as the only candidate.
    second->close();
    a.Event_Reopen();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(built, 1);
    first->close();
    // With both windows closed, the factory runs a second time.
    a.Event_Reopen();
    EXPECT_EQ(built, 2);
    EXPECT_TRUE(messages().empty());
}

// ---- Termination (SIGTERM, end of the session) ----

// A window running a job that ends a few turns after it is asked to stop.
class JobWindow : public vx::Window {
public:
    // This counts Event_StopWork calls. The termination test expects exactly one.
    int stopRequests = 0;
    // This is a single-shot timer that releases busy 30 ms after the stop request, so the job ends
    // some event-loop turns later rather than at once.
    vx::Timer ending;
    // The flag is taken at construction, so a JobWindow alone keeps the application busy until its
    // timer fires. It must be built while vx::App() returns the fixture's application.
    vx::BusyFlag::Share busy = vx::App().dbaction.hold();

protected:
    // Period and action are set before the mode, the order that every timer in this file follows.
    void Event_StopWork() override {
        ++stopRequests;
        ending.setPeriod(30);
        ending.Action = [this] { busy.release(); };
        ending.setMode(vx::Timer::Mode::Single);
    }
};

// terminate asks the running job to stop exactly once and does not close yet. The test then waits
// until closing turns true. By then the job's window is closed, the flipped setting has reached
// the preferences file, and nothing has beeped.
TEST_F(CloseEvent, TerminationStopsTheRunningJobAndClosesOnceItHasEnded) {
    vx::app& a = vx::App();
    a.Event_Open();
    const std::filesystem::path prefs = a.prefsFoit->NativePath();
    const std::string before = vxtest::readFile(prefs);
    a.readDefDBs = !a.readDefDBs;  // a change of the session that must reach the file
    auto job = std::make_shared<JobWindow>();
    job->open();

    a.terminate();
    EXPECT_EQ(job->stopRequests, 1);
    EXPECT_FALSE(a.closing());  // the job still runs: not yet, and never refused with a beep
    // This single-shot timer with an empty action is only a 5-second limit. waitUntil returns once
    // closing is true or the timer has expired, so a hang becomes a failure.
    vx::Timer deadline;
    deadline.setPeriod(5000);
    deadline.Action = [] {};
    deadline.setMode(vx::Timer::Mode::Single);
    vx::waitUntil([&] { return a.closing() || !deadline.active(); });
    EXPECT_TRUE(a.closing());
    EXPECT_TRUE(job->isClosed());
    EXPECT_NE(vxtest::readFile(prefs), before);
    EXPECT_EQ(vx::beepCount(), 0);
}

// terminate arrives while two real message boxes are open: one in a worker thread that holds
// dbaction, and one in the main window. It must answer both, so that the worker releases the flag
// and the application can close.
TEST_F(CloseEvent, TerminationAnswersTheOpenMessageBoxesSoThatTheJobWaitingOnOneEnds) {
    vx::app& a = vx::App();
    a.Event_Open();
    // Scripted dialogs are stopped so that MsgBox really blocks. RealDialogsOff restores both
    // settings however the scope is left.
    vx::DialogScript::stop();
    vx::DialogScript::useRealDialogs(true);
    struct RealDialogsOff {
        ~RealDialogsOff() {
            vx::DialogScript::useRealDialogs(false);
            vx::setDialogsDismissed(false);
        }
    } realDialogsOff;
    // A job that holds the database-busy flag and waits for its message to be read, as
    // a listing does at its end; and a box the main window shows meanwhile.
    vx::BusyFlag::Share busy = a.dbaction.hold();
    // The thread releases busy only after its box is answered, so the application stays busy until
    // terminate dismisses that box.
    auto job = vxtest::startThread([&] {
        vx::MsgBox("Finished - 12 records no problem");
        busy.release();
    });
    vx::Timer ask;
    ask.setPeriod(20);
    // Twenty ms in, this arms a 50 ms timer that calls terminate, then blocks in its own box. The
    // local end lives only as long as this action, which stays open while MsgBox blocks.
    ask.Action = [&] {
        vx::Timer end;  // SIGTERM while the main window's box is open too
        end.setPeriod(50);
        end.Action = [&] { a.terminate(); };
        end.setMode(vx::Timer::Mode::Single);
        vx::MsgBox("Do not disturb, I'm listing.");
    };
    ask.setMode(vx::Timer::Mode::Single);
    // Should the boxes stay open, they are answered here after all so that the test
    // fails instead of hanging.
    bool boxesStayedOpen = false;
    // The rescue fires at 3 s, before the 5 s deadline. If terminate left the boxes open, they are
    // dismissed here and boxesStayedOpen records the failure.
    vx::Timer rescue;
    rescue.setPeriod(3000);
    rescue.Action = [&] {
        boxesStayedOpen = true;
        vx::setDialogsDismissed(true);
    };
    rescue.setMode(vx::Timer::Mode::Single);
    vx::Timer deadline;
    deadline.setPeriod(5000);
    deadline.Action = [] {};
    deadline.setMode(vx::Timer::Mode::Single);
    vx::waitUntil([&] { return a.closing() || !deadline.active(); });
    EXPECT_FALSE(boxesStayedOpen);
    EXPECT_TRUE(a.closing());
    // The worker released the flag after its box closed, so dbaction tests false.
    EXPECT_FALSE(a.dbaction);
    // drainThreads must report that the job thread has finished.
    EXPECT_TRUE(vxtest::drainThreads());
}

// Nothing the close frees goes while a handler runs turns of the event loop of its own.
// The window's job ends 30 ms after the termination asks it to stop, so the ending's
// timer (every 50 ms) closes the windows some turns later; the window keeps no other
// owner than the layer's own, so a close's release frees it.
enum class Under {
    // A termination handled between two sorts; the second heading's release waits in
    // the queue as the ending's timer closes the windows, and its sort paints.
    ClickAsTheEndingCloses,
    // The ending's timer ticks while a handler of the window waits in a housekeeping
    // pause.
    PauseAsTheEndingTicks,
    // The termination itself comes during the pause.
    TerminationInAPause,
};

// Each value of Under runs as its own test.
class EndingUnderAHandler : public AppFixture, public ::testing::WithParamInterface<Under> {};

// As a JobWindow it holds dbaction until its 30 ms ending timer fires. The cases arm handler and,
// for one case, asker as window timers.
class SortingWindow : public JobWindow {
public:
    // This points into the window's own controls and is valid only while the window lives.
    vx::ListBox* list = nullptr;
    vx::Timer handler;
    vx::Timer asker;
};

// Counts the release events being handled on a widget, so that what is freed meanwhile
// is seen freed under the click's frames.
class ReleaseDepth : public QObject {
public:
    // This is above zero while a release is being delivered through this filter. The header's
    // destroyed handler reads it.
    int depth = 0;

protected:
    // Each release is handled once. The filter re-sends it to the same target with passing_ set,
    // so the nested delivery goes through, and counts depth around that delivery. It then returns
    // true, so the outer delivery stops.
    bool eventFilter(QObject* target, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonRelease || passing_)
            return false;
        passing_ = true;
        ++depth;
        QCoreApplication::sendEvent(target, e);
        --depth;
        passing_ = false;
        return true;
    }

private:
    // This keeps the filter from catching the event it re-sends itself.
    bool passing_ = false;
};

// In each case, the application must close and the window must be freed without anything being
// freed while a release or a BusyWait pause is still on the stack.
TEST_P(EndingUnderAHandler, FreesNothingUntilTheHandlerHasReturned) {
    const Under under = GetParam();
    vx::app& a = vx::App();
    a.Event_Open();
    // Only a weak reference survives the setup block. expired() tells when the window was freed,
    // and a pause can test it without keeping the window alive.
    std::weak_ptr<SortingWindow> window;
    bool freedUnderAHandler = false;
    ReleaseDepth releasing;
    // The QPointer turns null when the header is destroyed, which the final check relies on.
    QPointer<QHeaderView> header;
    {
        auto w = std::make_shared<SortingWindow>();
        window = w;
        w->setSize(600, 400);
        w->list = &w->addControl<vx::ListBox>("list", vx::Rect{10, 10, 560, 360});
        w->open();
        vx::ListBox& list = *w->list;
        list.setColumnCount(2);
        const int n = 4096;  // past the first slice, after which the windows paint
        for (int i = 0; i < n; ++i) {
            list.AddRow(std::to_string(i));
            list.setCell(i, 1, std::to_string(n - i));
        }
        // Each sort's first row asked about holds it past its first slice.
        auto first = std::make_shared<bool>(true);
        // The callback sleeps 30 ms on the first row queried and never again until *first is set
        // back to true, as the click case does before its second sort.
        list.PinnedRow = [first](vx::ListBox&, int) {
            if (std::exchange(*first, false))
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            return false;
        };
        // This reaches the table view behind the ListBox to get its header, whose viewport
        // receives the clicks and carries the filter.
        auto* view = static_cast<QTableView*>(vx::detail::widgetOf(list));
        header = view->horizontalHeader();
        header->viewport()->installEventFilter(&releasing);
        // If the header is destroyed while releasing.depth is above zero, it was freed under a
        // release handler.
        QObject::connect(header, &QObject::destroyed, [&] {
            if (releasing.depth > 0)
                freedUnderAHandler = true;
        });
        // This gives a point five pixels into a column's section, halfway down the header.
        auto at = [h = header](int column) {
            return QPointF(h->sectionViewportPosition(column) + 5, h->height() / 2);
        };
        // The press carries the left button in its buttons and the release carries none, as a real
        // click would. sendEvent delivers synchronously, so each event passes the filter.
        auto send = [h = header](QEvent::Type type, QPointF pos) {
            QMouseEvent e(type, pos, h->viewport()->mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(h->viewport(), &e);
        };
        // The pause runs BusyWait::pauseAnswering up to ten times and stops early once the window
        // is freed. If the window was freed while a pause ran, the pause was a handler it was
        // freed under.
        auto pause = [weak = window, &freedUnderAHandler] {
            const vx::BusyWait wait(std::chrono::seconds(1), std::chrono::milliseconds(20));
            for (int i = 0; i < 10 && !weak.expired(); ++i)
                wait.pauseAnswering();
            if (weak.expired())
                freedUnderAHandler = true;
        };
        switch (under) {
        case Under::ClickAsTheEndingCloses: {
            // The first sort on column 0 completes before the test goes on. Then the 30 ms delay
            // is re-armed for the second sort.
            send(QEvent::MouseButtonPress, at(0));
            send(QEvent::MouseButtonRelease, at(0));
            ASSERT_TRUE(vxtest::waitFor([&] { return list.SortedColumn() == 0; }, 10));
            *first = true;
            send(QEvent::MouseButtonPress, at(1));
            // terminate comes while the second heading is pressed but not yet released.
            a.terminate();
            // A loaded machine keeps the window's thread from its turns until the job's
            // end, the ending's next tick and the second heading's release are all due:
            // they come in that order, in one turn.
            QTimer::singleShot(60, header->viewport(),
                               [send, pos = at(1)] { send(QEvent::MouseButtonRelease, pos); });
            // This 1 ms handler sleeps 100 ms, longer than the job's 30 ms end and the 60 ms
            // release. All three are due when the loop next turns.
            w->handler.setPeriod(1);
            w->handler.Action = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
            w->handler.setMode(vx::Timer::Mode::Single);
            break;
        }
        case Under::PauseAsTheEndingTicks:
            // Here terminate is called first. The 1 ms handler then enters its pause while the
            // ending runs.
            a.terminate();
            w->handler.setPeriod(1);
            w->handler.Action = [pause] { pause(); };
            w->handler.setMode(vx::Timer::Mode::Single);
            break;
        case Under::TerminationInAPause:
            w->handler.setPeriod(1);
            w->handler.Action = [pause] { pause(); };
            w->handler.setMode(vx::Timer::Mode::Single);
            // terminate arrives 40 ms in, while the 1 ms handler is inside its pause.
            w->asker.setPeriod(40);
            w->asker.Action = [&a] { a.terminate(); };
            w->asker.setMode(vx::Timer::Mode::Single);
            break;
        }
    }
    // The test passes once the application has closed and the window is freed. No free may have
    // happened under a handler, and the header must be gone.
    EXPECT_TRUE(vxtest::waitFor([&] { return a.closing() && window.expired(); }, 10));
    EXPECT_FALSE(freedUnderAHandler);
    EXPECT_TRUE(header.isNull());
}

INSTANTIATE_TEST_SUITE_P(Cases, EndingUnderAHandler,
                         ::testing::Values(Under::ClickAsTheEndingCloses, Under::PauseAsTheEndingTicks,
                                           Under::TerminationInAPause),
                         [](const auto& info) {
                             switch (info.param) {
                             case Under::ClickAsTheEndingCloses:
                                 return "ClickAsTheEndingCloses";
                             case Under::PauseAsTheEndingTicks:
                                 return "PauseAsTheEndingTicks";
                             case Under::TerminationInAPause:
                                 return "TerminationInAPause";
                             }
                             // The three cases above all return, so this line only gives every
                             // path a value.
                             return "";
                         });

// Nothing holds dbaction, so terminate closes within the same call.
TEST_F(CloseEvent, TerminationWithoutAJobClosesAtOnce) {
    vx::App().terminate();
    EXPECT_TRUE(vx::App().closing());
}

// At the end of a session no box can show: settings that the held preferences file
// refuses are told on the error output, naming the file and the cause.
TEST_F(CloseEvent, TerminationWithThePreferencesHeldTellsWhyTheSettingsWereNotWritten) {
    // Another connection holds an exclusive transaction on the preferences file, so writing the
    // flipped readDefDBs fails. terminate still closes. It writes the file's path and the
    // database's error text to stderr, and shows no box.
    vx::app& a = vx::App();
    a.Event_Open();
    ASSERT_TRUE(a.prefsFoit.has_value());
    const std::string prefs = a.prefsFoit->NativePath();
    a.readDefDBs = !a.readDefDBs;
    vx::SqlDatabase holder;
    holder.setDatabasePath(prefs);
    ASSERT_TRUE(holder.Connect());
    // BEGIN EXCLUSIVE keeps the lock until holder is destroyed at the end of the test.
    ASSERT_TRUE(holder.SQLExecute("BEGIN EXCLUSIVE"));
    // Capture covers only terminate, so log holds just its output.
    testing::internal::CaptureStderr();
    a.terminate();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(a.closing());
    EXPECT_NE(log.find("the settings were not written to " + prefs + ": database is locked"), std::string::npos)
        << log;
    EXPECT_TRUE(messages().empty());
}

// ---- Unhandled exceptions ----

class UnhandledException : public AppFixture {};

// bad_alloc shows the memory message and returns false, which leaves the exception to the default
// handling. Any other exception, even a thrown int, returns true with one beep and adds no
// message.
TEST_F(UnhandledException, OutOfMemoryIsReportedAndLeftToTheDefaultHandlingOthersOnlyBeep) {
    vx::app& a = vx::App();
    EXPECT_FALSE(a.Event_UnhandledException(std::make_exception_ptr(std::bad_alloc())));
    EXPECT_EQ(messages(), std::vector<std::string>{"Vaultrix requires more memory."});
    EXPECT_EQ(vx::beepCount(), 0);

    EXPECT_TRUE(a.Event_UnhandledException(std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_TRUE(a.Event_UnhandledException(std::make_exception_ptr(42)));
    EXPECT_EQ(vx::beepCount(), 2);
    EXPECT_EQ(messages().size(), 1u);
}

// An exception thrown from the preferences window's Show inside a menu command reaches the
// application's handler. choose still reports true, one beep follows, and the application stays
// open. A bad_alloc from the same path shows the memory message.
TEST_F(UnhandledException, AnExceptionEscapingAMenuCommandReachesTheApplicationWhichGoesOn) {
    auto prefs = std::make_shared<vxtest::ToolWindowDouble>();
    prefs->onShow = [] { throw std::runtime_error("window failed"); };
    // The seam makes the preferences command get this double instead of a real window.
    vx::PrefsWSeam::install([prefs] { return prefs; });

    EXPECT_TRUE(vx::MenuBar::choose("EditPreferences"));
    EXPECT_EQ(vx::beepCount(), 1);
    EXPECT_FALSE(vx::App().closing());

    prefs->onShow = [] { throw std::bad_alloc(); };
    vx::MenuBar::choose("EditPreferences");
    EXPECT_EQ(messages(), std::vector<std::string>{"Vaultrix requires more memory."});
}

} // namespace
