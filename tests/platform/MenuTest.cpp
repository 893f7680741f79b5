// The shared menu bar: items by name, texts at run time, the enabling pass before a
// menu opens and before a shortcut fires, and window handlers against application
// handlers.
#include "platform/Application.h"
#include "platform/Control_p.h"
#include "platform/Menu_p.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QElapsedTimer>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

// Qt's own entry for a key typed on a window: it takes the platform's path (shortcut
// map first, then the focus widget). Exported by QtGui for test drivers.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace {

using vx::MenuBar;
using vx::MenuItemKind;

// The application's enabling rule for the test bar: Export follows a flag.
class EnablingApp : public vx::Application {
public:
    bool exportAllowed = false;
    int passes = 0;
    int closeRequests = 0;

protected:
    void Event_EnableMenuItems() override {
        ++passes;
        MenuBar::item("FileExport").setEnabled(exportAllowed);
    }
    bool Event_CancelClose() override {
        ++closeRequests;
        return true;  // stays open
    }
};

QMenuBar* barOf(const vx::Window& w) {
    return vx::detail::frameWidget(w)->findChild<QMenuBar*>();
}

QAction* actionIn(QMenu* menu, const std::string& textStart) {
    for (QAction* a : menu->actions())
        if (a->text().startsWith(QString::fromStdString(textStart)))
            return a;
    return nullptr;
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        MenuBar::define({
            {{"FileMenu", "File"},
             {{"FileNew", "New Database ...", "Cmd+N"},
              {"FileExport", "Export to TXT ...", "Cmd+T", false},
              {"Sep", "-", "", true, MenuItemKind::Separator},
              {"FileCloseTab", "Close Tab", "Cmd+W"},
              {"FileUndoList", "Undo Listing", "Cmd+Z"},
              {"Sep", "-", "", true, MenuItemKind::Separator},
              {"FileQuit", "&Quit", "Cmd+Q", true, MenuItemKind::Quit}}},
            {{"EditMenu", "Edit"}, {{"EditSelectAll", "Select All", "Cmd+A", true, MenuItemKind::EditSelectAll}}},
        });
    }
    void TearDown() override {
        for (const char* name : {"FileNew", "FileExport", "FileCloseTab", "FileUndoList", "FileQuit", "EditSelectAll"})
            MenuBar::bind(name, {});
        for (auto& w : windows_)
            w->close();
        windows_.clear();
        MenuBar::define({});
    }

    std::shared_ptr<vx::Window> openWindow() {
        auto w = std::make_shared<vx::Window>(vx::Window::Kind::Document);
        w->setSize(300, 200);
        w->open();
        windows_.push_back(w);
        return w;
    }
    static void activate(const vx::Window& w) {
        QWidget* frame = vx::detail::frameWidget(w);
        frame->activateWindow();
        QElapsedTimer t;
        t.start();
        while (QApplication::activeWindow() != frame && t.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(QApplication::activeWindow(), frame);
    }
    // Control (or `mods`) and the key, pressed and released on the window.
    static void press(const vx::Window& w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
        QWindow* window = vx::detail::frameWidget(w)->windowHandle();
        ASSERT_NE(window, nullptr);
        qt_handleKeyEvent(window, QEvent::KeyPress, key, mods);
        qt_handleKeyEvent(window, QEvent::KeyRelease, key, mods);
        QApplication::processEvents();
    }

    std::vector<std::shared_ptr<vx::Window>> windows_;
};

TEST_F(MenuTest, ItemsAreFoundByNameAndTheirTextsChangeInEveryWindow) {
    EXPECT_TRUE(MenuBar::item("FileMenu").isTitle());
    EXPECT_EQ(MenuBar::item("FileExport").menuName(), "FileMenu");
    EXPECT_EQ(MenuBar::item("Sep").kind(), MenuItemKind::Separator);  // the first of the two
    EXPECT_FALSE(MenuBar::item("NoSuchItem"));
    MenuBar::item("NoSuchItem").setText("ignored");
    EXPECT_EQ(MenuBar::items().size(), 10u);
    EXPECT_FALSE(MenuBar::item("FileExport").enabled());  // AutoEnable off

    auto a = openWindow();
    auto b = openWindow();
    MenuBar::item("FileNew").setText("Add disk or folder ...");
    MenuBar::item("FileMenu").setText("Ablage");
    for (const auto& w : {a, b}) {
        QMenuBar* bar = barOf(*w);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name), "Main menu");
        QMenu* file = bar->actions().at(0)->menu();
        EXPECT_EQ(file->title(), "&Ablage");  // with its mnemonic
        QAction* item = actionIn(file, "Add disk or folder ...");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+N"));  // shown beside the text
        // Heard by its text, with the shortcut as its key binding, not in its name.
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(file);
        ASSERT_NE(heard, nullptr);
        QAccessibleInterface* entry = heard->child(int(file->actions().indexOf(item)));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text(QAccessible::Name), "Add disk or folder ...");
        EXPECT_EQ(QKeySequence(entry->text(QAccessible::Accelerator)), QKeySequence("Ctrl+N"));
    }
    // One action per item, shown in every window: the same object.
    EXPECT_EQ(actionIn(barOf(*a)->actions().at(0)->menu(), "Add disk"),
              actionIn(barOf(*b)->actions().at(0)->menu(), "Add disk"));
}

TEST_F(MenuTest, TitlesOpenByAltWithTheirLetterAndF10OpensTheFirstMenu) {
    MenuBar::define({
        {{"FileMenu", "File"},
         {{"FileExport", "Export to TXT ...", "Cmd+T", false}, {"FileNew", "New Database ...", "Cmd+N"}}},
        {{"FindMenu", "Find"}, {{"FindAll", "All"}}},
        {{"LabMenu", "R&&D"}, {{"LabItem", "Lab"}}},
        {{"WindowMenu", "Wi&ndow"}, {{"WindowAbout", "About"}}},
    });
    auto w = openWindow();
    activate(*w);
    QMenuBar* bar = barOf(*w);
    ASSERT_NE(bar, nullptr);
    auto shownTitles = [bar] {
        QStringList titles;
        for (QAction* a : bar->actions())
            titles << a->text();
        return titles;
    };
    // Each title's first letter that no title before it took; one of its own is kept.
    EXPECT_EQ(shownTitles(), (QStringList{"&File", "F&ind", "&R&&D", "Wi&ndow"}));
    EXPECT_EQ(MenuBar::item("FileMenu").text(), "File");
    EXPECT_EQ(MenuBar::item("FindMenu").text(), "Find");
    // A new text gives its letter back.
    MenuBar::item("FileMenu").setText("Datei");
    EXPECT_EQ(shownTitles(), (QStringList{"&Datei", "&Find", "&R&&D", "Wi&ndow"}));
    EXPECT_EQ(MenuBar::item("FileMenu").text(), "Datei");

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* opens;    // the title of the menu that pops up
        const char* current;  // its current item
    };
    const Case cases[] = {
        {Qt::Key_F, Qt::AltModifier, "&Find", "All"},
        {Qt::Key_N, Qt::AltModifier, "Wi&ndow", "About"},
        {Qt::Key_F10, Qt::NoModifier, "&Datei", "New Database ..."},  // the first enabled item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opens);
        press(*w, c.key, c.mods);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title(), c.opens);
        ASSERT_NE(menu->activeAction(), nullptr);
        EXPECT_TRUE(menu->activeAction()->text().startsWith(c.current)) << menu->activeAction()->text().toStdString();
        menu->close();
        bar->setActiveAction(nullptr);
        QApplication::processEvents();
        activate(*w);
    }
}

TEST_F(MenuTest, ShortcutHandlerSeesTheStateOfTheEnablingPassJustBeforeIt) {
    EnablingApp app;
    std::vector<bool> seen;
    MenuBar::bind("FileExport", [&] { seen.push_back(MenuBar::item("FileExport").enabled()); });
    auto w = openWindow();
    activate(*w);

    press(*w, Qt::Key_T);  // rule says disabled: nothing runs
    EXPECT_TRUE(seen.empty());
    EXPECT_GE(app.passes, 1);

    app.exportAllowed = true;  // no pass since: the shortcut must run one first
    press(*w, Qt::Key_T);
    EXPECT_EQ(seen, std::vector<bool>{true});

    MenuBar::updateEnabled();  // enabled now ...
    app.exportAllowed = false;  // ... but not by the time the key comes
    press(*w, Qt::Key_T);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(MenuTest, OpeningAMenuRunsTheEnablingPass) {
    EnablingApp app;
    auto w = openWindow();
    activate(*w);
    QMenu* file = barOf(*w)->actions().at(0)->menu();
    QAction* exportAction = actionIn(file, "Export to TXT");
    ASSERT_NE(exportAction, nullptr);

    app.exportAllowed = true;
    const int before = app.passes;
    file->popup(QPoint(10, 10));
    EXPECT_EQ(app.passes, before + 1);
    EXPECT_TRUE(exportAction->isEnabled());
    file->hide();

    app.exportAllowed = false;
    file->popup(QPoint(10, 10));
    EXPECT_FALSE(exportAction->isEnabled());
    EXPECT_FALSE(MenuBar::item("FileExport").enabled());
    file->hide();
}

TEST_F(MenuTest, TheActiveWindowsHandlerWinsOverTheApplications) {
    std::vector<std::string> log;
    MenuBar::bind("FileCloseTab", [&] { log.push_back("app"); });
    auto a = openWindow();
    auto b = openWindow();
    MenuBar::bind(*a, "FileCloseTab", [&] { log.push_back("a"); });
    // A's own enabling runs after the application's while A is active.
    MenuBar::setWindowEnabler(*a, [] { MenuBar::item("FileNew").setEnabled(false); });

    activate(*a);
    press(*a, Qt::Key_W);
    EXPECT_TRUE(MenuBar::choose("FileCloseTab"));
    EXPECT_FALSE(MenuBar::item("FileNew").enabled());

    activate(*b);
    EXPECT_EQ(MenuBar::activeWindow(), b.get());
    press(*b, Qt::Key_W);
    EXPECT_TRUE(MenuBar::item("FileNew").enabled());  // B has no enabler: AutoEnable holds

    activate(*a);
    MenuBar::unbindWindow(*a);
    press(*a, Qt::Key_W);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "app", "app"}));
}

TEST_F(MenuTest, ItemsWithoutHandlersDoTheirKindsWork) {
    EnablingApp app;
    auto w = openWindow();
    activate(*w);
    auto* field = new QLineEdit(vx::detail::frameWidget(*w));
    field->setText("catalogue");
    field->show();
    field->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);

    EXPECT_TRUE(MenuBar::choose("EditSelectAll"));
    EXPECT_EQ(field->selectedText(), "catalogue");

    EXPECT_TRUE(MenuBar::choose("FileQuit"));  // the close path, refused by the test app
    EXPECT_EQ(app.closeRequests, 1);

    EXPECT_FALSE(MenuBar::choose("FileNew"));  // plain, no handler: nothing to do
    EXPECT_FALSE(MenuBar::choose("FileExport"));  // disabled
}

TEST_F(MenuTest, MenuShortcutsWinOverATextFieldsKeysButEditingStaysTheFields) {
    std::vector<std::string> log;
    MenuBar::bind("FileUndoList", [&] { log.push_back("menu"); });
    MenuBar::bind("EditSelectAll", [&] { log.push_back("select all item"); });
    auto w = openWindow();
    activate(*w);
    auto* field = new QLineEdit(vx::detail::frameWidget(*w));
    field->setText("catalogue");
    field->show();
    field->setFocus();
    field->insert("X");
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);

    // Ctrl+Z is the field's own undo in every key scheme (as Ctrl+E, Ctrl+F ... are
    // on X11 desktops); a menu item with that shortcut takes it.
    press(*w, Qt::Key_Z);
    EXPECT_EQ(log, std::vector<std::string>{"menu"});
    EXPECT_EQ(field->text(), "catalogueX");

    press(*w, Qt::Key_A);  // select all: the field does it itself
    EXPECT_EQ(field->selectedText(), "catalogueX");
    EXPECT_EQ(log, std::vector<std::string>{"menu"});

    // While the keyboard walks the menu bar the item's shortcut is bound twice (the
    // window's and the item's own): each press still runs the item once.
    barOf(*w)->setFocus();
    QApplication::processEvents();
    press(*w, Qt::Key_Z);
    press(*w, Qt::Key_Z);
    EXPECT_EQ(log, (std::vector<std::string>{"menu", "menu", "menu"}));
}

} // namespace
