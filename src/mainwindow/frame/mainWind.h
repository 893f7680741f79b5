#pragma once
// The main window: the toolbar's picture buttons and the search bar across the top, the
// status line under them, the catalogue pane on the left and the tab area on the right
// (the tabs themselves are mainWindTabs'), the drops it takes, the two menu commands it
// binds for itself and the splitter between the two panes.
//
// Any number may be open. A window is built and opened by newMainWindow() (the factory
// installed by installMainWindowFactory) and lives until the user closes it; while open
// it is registered in gfs.mnws. Other code reaches its controls by name.
//
// The search mode and the case mode are not fields: they are the pictures that the
// buttons "sOptionc" and "caser" show, compared by identity with the named pictures.

#include "app/MainWindowServices.h"
#include "engines/EngineOwner.h"
#include "mainwindow/frame/mainWindTexts.h"
#include "mainwindow/tabs/mainWindTabs.h"
#include "platform/Window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx {

class Canvas;
class CheckBox;
class EditField;
class ListBox;
class LocateQuery;
enum class SearchMode;
class StaticText;

// Installs the factory through which the application makes its main windows.
void installMainWindowFactory();

class mainWind : public Window,
                 public MainWindowServices,
                 public EngineOwner,
                 public mainWindTabs,
                 public mainWindTexts {
public:
    // Builds the window with its settings and its 26 controls; open() then runs the
    // controls' Open handlers and Event_Open.
    mainWind();
    ~mainWind() override;

    // A new main window, built and opened.
    static std::shared_ptr<mainWind> create();

    // --- properties -------------------------------------------------------------------
    std::string infotext;                  // the default status text
    bool searchFieldFirstClicked_ = false;  // SearchFieldFirstClicked
    std::string searchOptionText;          // the name of the search mode
    std::vector<FileItem> nichtsDBS;       // listed here, not searched
    std::int32_t selectedOne = 0;          // row last selected in datasList
    bool spltt_stopper = false;
    bool caserem_ibamale = false;  // case-insensitive held while in Advanced search
    std::int32_t spltt_pridavok_ef = 0;
    std::int32_t spltt_pridavok_hv = 0;
    std::int32_t spltt_spodok_hv = 0;
    std::int32_t spltt_pamataj = 0;
    std::int32_t spltt_separator = 0;
    // The query of the latest phrase built in Basic search with the option on.
    std::shared_ptr<LocateQuery> myspotlightquery;

    bool aktivne() const { return aktivne_; }

    // A simple picture button: its idle and hover looks and its help text.
    struct PictureButton {
        PicturePtr (*idle)();
        PicturePtr (*hover)();
        std::string (*help)();
    };

    // --- MainWindowServices -------------------------------------------------------------
    void aktualizacia() override;
    void ift(const std::string& text) override;
    void startListerProcess() override;
    bool SearchFieldFirstClicked() const override { return searchFieldFirstClicked_; }
    void setSearchFieldFirstClicked(bool on) override { searchFieldFirstClicked_ = on; }
    void setSearchFieldEnabled(bool on) override;
    void setSearchFieldText(const std::string& text) override;
    void setSearchModeButtonVisible(bool on) override;
    void setCaseButtonVisible(bool on) override;
    bool _FileListNewDisk_Action() override;
    bool _WindowCloseRBW_Action() override;

    // --- EngineOwner ----------------------------------------------------------------------
    bool ownerVisible() const override;
    PicturePtr caserPicture() const override;
    PicturePtr searchModePicture() const override;
    std::string searchFieldText() const override;
    bool spotlightOption() const override;
    std::string getParentPath(const std::string& position, tablistbox& list) override;
    void getMothers(tablistbox& list) override;
    void redrawOwner() override;
    bool ownerClosed() const override;

    // --- the search phrase -------------------------------------------------------------
    // The condition for "SELECT * FROM paths WHERE " from the search bar as it stands. In
    // a case-insensitive Basic, Files-only or Folders-only search it first lower-cases
    // the search field; in Basic search with the option on it builds a new locate query.
    std::string getPhrase() override;
    // What the latest getPhrase built: its locate query (nullptr when it built none) and
    // whether its LIKE must tell letter case apart (nothing in Advanced search).
    std::shared_ptr<LocateQuery> lastPhraseQuery() const { return lastPhraseQuery_; }
    std::optional<bool> lastPhraseCaseSensitive() const { return lastPhraseCaseSensitive_; }

    // --- catalogue pane ---------------------------------------------------------------
    void removeZnichtsDBS(std::int32_t index, bool alsoDefault);

    // --- event handlers, bound to the controls by name ------------------------------------
    void info_MouseEnter();
    void prefsc_Open();
    void prefsc_MouseExit();
    void prefsc_MouseEnter();
    bool prefsc_MouseDown(int x, int y);
    void searchField_LostFocus();
    void searchField_GotFocus();
    bool searchField_KeyDown(const KeyEvent& key);
    void searchField_Open();
    bool openc_MouseDown(int x, int y);
    void openc_MouseExit();
    void openc_MouseEnter();
    void openc_Open();
    void newc_Open();
    bool newc_MouseDown(int x, int y);
    void newc_MouseExit();
    void newc_MouseEnter();
    void sOptionc_Open();
    void sOptionc_MouseExit();
    void sOptionc_MouseEnter();
    bool sOptionc_MouseDown(int x, int y);
    void caser_MouseExit();
    void caser_MouseEnter();
    bool caser_MouseDown(int x, int y);
    void datasList_Open();
    void datasList_CellAction(int row, int column);
    void datasList_Change();
    void datasList_DoubleClick();
    bool StaticText1_MouseDown(int x, int y);
    void StaticText1_Open();
    void newdisc_MouseExit();
    void newdisc_MouseEnter();
    bool newdisc_MouseDown(int x, int y);
    void newdisc_Open();
    void removedb_MouseExit();
    void removedb_MouseEnter();
    bool removedb_MouseDown(int x, int y);
    void removedb_Open();
    void spotlight_checkbox_Action();
    bool spotlight_canvas_MouseDown(int x, int y);

    // The window's mouse events over its background (the splitter). Public so that the
    // splitter can be driven without a pointer.
    void Event_MouseEnter() override;
    void Event_MouseExit() override;
    void Event_MouseMove(int x, int y) override;
    bool Event_MouseDown(int x, int y) override;
    void Event_MouseDrag(int x, int y) override;
    // The gap between the catalogue list and the tab area (bounds excluded).
    bool inSplitterZone(int x, int y) const;

    // Activation follows the window system; public so that it can be raised by hand.
    void Event_Activate() override;
    void Event_Deactivate() override;

protected:
    void Event_Open() override;
    bool Event_CancelClose(bool appQuitting) override;
    void Event_Close() override;
    // The application ends: the tabs' search and browse threads stop.
    void Event_StopWork() override;
    void Event_DropObject(DropItems& items, int action) override;

    // --- mainWindTabs' hooks ---------------------------------------------------------------
    Window& tabsWindow() override { return *this; }
    std::shared_ptr<EngineOwner> tabsEngineOwner() override;
    bool tabsWindowActive() const override { return aktivne_; }
    std::string tabsDefaultStatusText() const override { return infotext; }
    void prepareSearchThread(searchRobot& robot) override;

private:
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void AddMenuHandlers();

    void buttonOpen(const std::string& name, const PictureButton& b);
    void buttonEnter(const std::string& name, const PictureButton& b);
    void buttonExit(const std::string& name, const PictureButton& b);
    void setInfo(const std::string& text);
    Canvas& canvas(const std::string& name) const;
    EditField& searchField() const;
    ListBox& datasList() const;
    void moveSplashWithPanel();
    void stopTabThreads();

    bool aktivne_ = false;
    // The latest deactivation handed the focus to one of our floating windows.
    bool lostToFloating_ = false;
    // This window's close is the application's close.
    bool lastMainWindow_ = false;
    std::shared_ptr<LocateQuery> lastPhraseQuery_;
    std::optional<bool> lastPhraseCaseSensitive_;
    std::optional<bool> lastPhraseNames_;
};

// The lower-case form of a search text, folding as the catalogue's lower() does.
std::string searchLowerCase(const std::string& text);

// The condition on `paths` for a Basic, Files-only or Folders-only search for `text`
// (already lower-cased in a case-insensitive search): the name holds the text, every
// character matched literally, in whatever Unicode normalisation the name is stored.
std::string nameSearchPhrase(SearchMode mode, bool caseInsensitive, const std::string& text);

} // namespace vx
