// Everything a mouse user can do, by keyboard and as screen readers hear it: picture
// buttons, lists opened with Return, Tab in multi-line fields, radio buttons and popup
// menus as the accessibility bridge reports them.
#include "platform/Control_p.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Keyboard.h"
#include "platform/ListBox.h"
#include "platform/TabStrip.h"
#include "platform/Window.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QKeySequence>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

using namespace vx;

namespace {

class TestWindow : public Window {
public:
    TestWindow() { setSize(400, 300); }
};

// Opens `w` once its controls and their handlers are all there, as windows are built.
void openActive(Window& w) {
    w.open();
    QApplication::setActiveWindow(detail::frameWidget(w));
}

void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(target, &release);
}

QAccessibleInterface* heard(const Control& c) { return QAccessible::queryAccessibleInterface(detail::widgetOf(c)); }

} // namespace

TEST(KeyboardAccess, PictureButtonsAreReachedByTabPressedBySpaceOrReturnAndHeardAsPushButtons) {
    auto w = std::make_shared<TestWindow>();
    auto& before = w->addControl<PushButton>("before", {10, 10, 80, 20}, LockNone, "Before");
    auto& pic = w->addControl<Canvas>("openc", {100, 10, 40, 40});
    auto& plain = w->addControl<Canvas>("logo", {150, 10, 40, 40});
    auto& after = w->addControl<PushButton>("after", {200, 10, 80, 20}, LockNone, "After");
    std::vector<std::string> log;
    pic.MouseDown = [&](Control&, int x, int y) {
        log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
        return true;
    };
    pic.MouseUp = [&](Control&, int, int) { log.push_back("up"); };
    pic.setHelpTag("Open database");
    openActive(*w);

    // A click neither focuses it nor changes what the mouse user saw before.
    before.setFocus();
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(detail::widgetOf(pic), &down);
    EXPECT_TRUE(before.hasFocus());
    log.clear();

    // Tab order is the window's order; a picture that takes no click is passed over.
    key(Qt::Key_Tab);
    ASSERT_TRUE(pic.hasFocus());
    key(Qt::Key_Space, Qt::NoModifier, " ");
    key(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(log, (std::vector<std::string>{"down 20,20", "up", "down 20,20", "up"}));
    key(Qt::Key_Tab);
    EXPECT_TRUE(after.hasFocus());
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(pic.hasFocus());

    QAccessibleInterface* button = heard(pic);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name).toStdString(), "Open database");
    EXPECT_TRUE(button->state().focusable);
    ASSERT_NE(button->actionInterface(), nullptr);
    ASSERT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    log.clear();
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(log.empty());  // after the caller's call has returned
    vxtest::processEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"down 20,20", "up"}));
    EXPECT_EQ(heard(plain)->role(), QAccessible::Graphic);
    // The help tag is described as written, not as the markup of its tool tip.
    EXPECT_EQ(button->text(QAccessible::Description).toStdString(), "Open database");
    pic.setHelpTag("Sizes < 1 KB & links");
    EXPECT_EQ(heard(pic)->text(QAccessible::Description).toStdString(), "Sizes < 1 KB & links");
    EXPECT_EQ(heard(pic)->text(QAccessible::Name).toStdString(), "Sizes < 1 KB & links");

    // A button whose press does nothing for the moment is heard as disabled, and still
    // takes the press.
    EXPECT_FALSE(button->state().disabled);
    pic.setAccessibleEnabled(false);
    EXPECT_TRUE(heard(pic)->state().disabled);
    EXPECT_EQ(heard(pic)->role(), QAccessible::Button);
    log.clear();
    pic.press();
    EXPECT_EQ(log, (std::vector<std::string>{"down 20,20", "up"}));
    pic.setAccessibleEnabled(true);
    EXPECT_FALSE(heard(pic)->state().disabled);

    // Disabled, it is not pressed; left out, it is a picture again and Tab passes it.
    log.clear();
    pic.setEnabled(false);
    pic.press();
    EXPECT_TRUE(log.empty());
    pic.setEnabled(true);
    pic.setKeyboardButton(false);
    EXPECT_EQ(heard(pic)->role(), QAccessible::Graphic);
    before.setFocus();
    key(Qt::Key_Tab);
    EXPECT_TRUE(after.hasFocus());
    // Still pressed by assistive technologies as it is clicked.
    log.clear();
    ASSERT_NE(heard(pic)->actionInterface(), nullptr);
    heard(pic)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    vxtest::processEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"down 20,20", "up"}));
    w->close();
}

TEST(KeyboardAccess, ReturnInAListThatTakesDoubleClicksOpensTheCurrentRowWithItsModifiers) {
    auto w = std::make_shared<TestWindow>();
    auto& list = w->addControl<ListBox>("files", {10, 10, 200, 120});
    auto& plainList = w->addControl<ListBox>("notes", {220, 10, 150, 120});
    auto& ok = w->addControl<PushButton>("ok", {300, 250, 80, 20}, LockNone, "OK");
    ok.setDefault(true);
    std::vector<std::string> log;
    for (const char* name : {"..", "photos", "notes.txt"}) {
        list.AddRow(name);
        plainList.AddRow(name);
    }
    list.DoubleClick = [&](ListBox& l) {
        log.push_back("open " + l.Cell(l.ListIndex(), 0) + (Keyboard::OptionKey() ? " with Alt" : ""));
    };
    ok.Action = [&](PushButton&) { log.push_back("OK"); };
    openActive(*w);
    vxtest::processEvents();

    list.setFocus();
    list.setListIndex(1);
    key(Qt::Key_Return, Qt::NoModifier, "\r");
    key(Qt::Key_Enter, Qt::KeypadModifier, "\r");
    key(Qt::Key_Return, Qt::AltModifier, "\r");
    // The current row without a selection is the one Return opens, as a double-click on
    // it would.
    list.setListIndex(-1);
    key(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(list.ListIndex(), 1);
    // A list without double-clicks leaves Return to the default button.
    plainList.setFocus();
    plainList.setListIndex(0);
    key(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(log, (std::vector<std::string>{"open photos", "open photos", "open photos with Alt", "open photos",
                                             "OK"}));
    w->close();
}

// The row menu opened by the Menu key starts on its first item that can be chosen, so
// Return chooses it; opened by the mouse, it starts on none.
TEST(KeyboardAccess, ARowMenuOpenedFromTheKeyboardStartsOnItsFirstItem) {
    auto w = std::make_shared<TestWindow>();
    auto& list = w->addControl<ListBox>("hits", {10, 10, 200, 120});
    list.AddRow("sunset.jpg");
    std::vector<std::string> chosen;
    list.ConstructContextualMenu = [](ListBox&, ContextMenu& menu, int, int) {
        menu.append("Unavailable", {}, false);
        menu.appendSeparator();
        menu.append("Show item in new Browser tab");
        menu.append("Other");
        return true;
    };
    list.ContextualMenuAction = [&](ListBox&, const ContextMenu::Item& item) {
        chosen.push_back(item.text);
        return true;
    };
    openActive(*w);
    list.setFocus();
    list.setListIndex(0);

    auto* view = static_cast<QAbstractScrollArea*>(detail::widgetOf(list));
    for (const auto reason : {QContextMenuEvent::Keyboard, QContextMenuEvent::Mouse}) {
        SCOPED_TRACE(reason == QContextMenuEvent::Keyboard ? "Menu key" : "right click");
        QContextMenuEvent ask(reason, QPoint(20, 20), view->viewport()->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(view->viewport(), &ask);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        if (reason == QContextMenuEvent::Keyboard) {
            ASSERT_NE(menu->activeAction(), nullptr);
            EXPECT_EQ(menu->activeAction()->text().toStdString(), "Show item in new Browser tab");
            QTest::keyClick(menu, Qt::Key_Return);
            vxtest::processEvents();
            EXPECT_EQ(chosen, std::vector<std::string>{"Show item in new Browser tab"});
        } else {
            EXPECT_EQ(menu->activeAction(), nullptr);
            menu->close();
        }
        vxtest::processEvents();
    }
    w->close();
}

// Return and keypad Enter press the button that has the focus, not the default button
// (which may be hidden, as the lister window's OK is); Space presses it too.
TEST(KeyboardAccess, ReturnEnterAndSpacePressTheFocusedButton) {
    auto w = std::make_shared<TestWindow>();
    auto& cancel = w->addControl<PushButton>("cancel", {200, 250, 80, 20}, LockNone, "Cancel");
    auto& ok = w->addControl<PushButton>("ok", {300, 250, 80, 20}, LockNone, "OK");
    auto& field = w->addControl<EditField>("label", {10, 10, 200, 22});
    ok.setDefault(true);
    cancel.setCancel(true);
    std::vector<std::string> log;
    ok.Action = [&](PushButton&) { log.push_back("OK"); };
    cancel.Action = [&](PushButton&) { log.push_back("Cancel"); };
    openActive(*w);

    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
    } keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, "\r"},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r"},
        {"Space", Qt::Key_Space, Qt::NoModifier, " "},
    };
    for (const bool okShown : {true, false}) {
        ok.setVisible(okShown);
        for (const auto& k : keys) {
            SCOPED_TRACE(std::string(k.what) + (okShown ? ", OK shown" : ", OK hidden"));
            log.clear();
            cancel.setFocus();
            key(k.key, k.mods, QString::fromLatin1(k.text));
            EXPECT_EQ(log, std::vector<std::string>{"Cancel"});
        }
    }
    // Elsewhere Return still goes to the default button.
    ok.setVisible(true);
    log.clear();
    field.setFocus();
    key(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(log, std::vector<std::string>{"OK"});
    w->close();
}

// A list of choices is heard row by row as check boxes, ticked or not, that its action
// ticks as a click does; a plain list's tick cells stay the toolkit's table cells.
TEST(KeyboardAccess, AListOfChoicesIsHeardAsCheckBoxesTickedOrNot) {
    auto w = std::make_shared<TestWindow>();
    auto& list = w->addControl<ListBox>("ListBox1", {10, 10, 200, 120});
    list.setHasHeading(false);
    list.setHeading(0, "Catalogue");
    for (const char* name : {"base.vrx", "holiday.vrx"}) {
        const int row = list.AddRow(name);
        list.setCellType(row, 0, ListBox::CellKind::CheckBox);
    }
    list.setCellCheck(1, 0, true);
    std::vector<std::string> ticked;
    list.CellAction = [&](ListBox& l, int row, int) {
        ticked.push_back(l.Cell(row, 0) + (l.CellCheck(row, 0) ? " on" : " off"));
    };
    openActive(*w);
    vxtest::processEvents();

    auto cell = [&](int row) { return heard(list)->tableInterface()->cellAt(row, 0); };
    EXPECT_EQ(cell(0)->role(), QAccessible::Cell);  // not a list of choices yet
    list.setTicksHeardAsChoices(true);
    ASSERT_NE(heard(list)->tableInterface(), nullptr);
    for (int row : {0, 1}) {
        SCOPED_TRACE("row " + std::to_string(row));
        QAccessibleInterface* box = cell(row);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->role(), QAccessible::CheckBox);
        EXPECT_EQ(box->text(QAccessible::Name).toStdString(), list.Cell(row, 0));
        EXPECT_TRUE(box->state().checkable);
        EXPECT_EQ(bool(box->state().checked), row == 1);
        EXPECT_EQ(box, heard(list)->child(heard(list)->indexOfChild(box)));  // one stand-in per cell
        EXPECT_EQ(box->parent(), heard(list));
    }
    // The column is heard by its heading, though none shows.
    QStringList headers;
    for (int i = 0; i < heard(list)->childCount(); ++i)
        if (QAccessibleInterface* c = heard(list)->child(i); c && c->role() == QAccessible::ColumnHeader)
            headers << c->text(QAccessible::Name);
    EXPECT_EQ(headers, QStringList{"Catalogue"});

    // Its action ticks the box as a click does, after the caller's call has returned.
    ASSERT_NE(cell(0)->actionInterface(), nullptr);
    cell(0)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    vxtest::processEvents();
    EXPECT_EQ(ticked, std::vector<std::string>{"base.vrx on"});
    EXPECT_TRUE(cell(0)->state().checked);

    // Rows changed: the stand-ins follow the rows the list has now. (The change reaches
    // the table only while assistive technologies listen; it is handed on as they would
    // have it handed.)
    list.DeleteAllRows();
    list.AddRow("photos.vrx");
    list.setCellType(0, 0, ListBox::CellKind::CheckBox);
    vxtest::processEvents();
    QAccessibleTableModelChangeEvent reset(detail::widgetOf(list), QAccessibleTableModelChangeEvent::ModelReset);
    heard(list)->tableInterface()->modelChange(&reset);
    EXPECT_EQ(cell(0)->role(), QAccessible::CheckBox);
    EXPECT_EQ(cell(0)->text(QAccessible::Name).toStdString(), "photos.vrx");
    EXPECT_FALSE(cell(0)->state().checked);
    w->close();
}

// Screen readers follow the one object heard as focused: the control that has the
// keyboard (with the item it is on, in a list or a tab strip), never a list's current
// row, a strip's current tab or a field's inner area beside it.
TEST(KeyboardAccess, OnlyTheControlThatHasTheKeyboardIsHeardFocused) {
    auto w = std::make_shared<TestWindow>();
    auto& strip = w->addControl<TabStrip>("tabs", {10, 10, 380, 27});
    auto& panel = w->addControl<PagePanel>("pages", {10, 37, 380, 20});
    strip.attachPanel(panel);
    strip.setAccessibleName("Tabs");
    auto& phrase = w->addControl<EditField>("phrase", {10, 60, 200, 22});
    phrase.setAccessibleName("Phrase");
    auto& notes = w->addControl<EditField>("notes", {10, 90, 200, 60}, LockNone, EditField::MultiLine);
    notes.setAccessibleName("Notes");
    auto& list = w->addControl<ListBox>("files", {10, 160, 200, 100});
    list.setAccessibleName("Files");
    for (const char* name : {"a.txt", "b.txt"})
        list.AddRow(name);
    auto& ok = w->addControl<PushButton>("ok", {300, 270, 80, 20}, LockNone, "OK");
    openActive(*w);
    strip.appendTab("first", nullptr, true, "search");
    strip.appendTab("second", nullptr, true, "search");
    list.setListIndex(1);
    vxtest::processEvents();

    const struct {
        Control* keyboard;
        std::vector<std::string> focused;
    } cases[] = {
        {&phrase, {"text:Phrase"}},
        {&notes, {"text:Notes"}},
        {&list, {"list:Files", "cell:b.txt"}},
        {&strip, {"tabs:Tabs", "tab:second"}},
        {&ok, {"button:OK"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyboard->name());
        detail::widgetOf(*c.keyboard)->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(c.keyboard->hasFocus());
        EXPECT_EQ(vxtest::heardFocused(*w), c.focused);
    }
    w->close();
}

// The widget layer keeps its own active window beside the window system's focus window and
// ignores a focus change that comes while a popup is open (a file dialog's name completer
// opens one as the folder's listing arrives). Whatever it then believes, a key typed in the
// window that has the keyboard reaches that window's focused control, and once the dialog
// and its popup have gone the window is the active one again, its field heard focused.
TEST(KeyboardAccess, KeysReachTheFocusedControlOfTheWindowWithTheKeyboardWhateverTheWidgetLayerBelieves) {
    enum class Order { NoDialog, PopupClosedFirst, DialogEndedFirst };
    // Each case's window is only hidden until the end: a field freed here could leave its
    // address to the next case's field, and the toolkit's accessibility cache may keep the
    // freed one's interface there (seen with the code before this test as well).
    std::vector<std::shared_ptr<TestWindow>> done;
    for (const Order order : {Order::NoDialog, Order::PopupClosedFirst, Order::DialogEndedFirst}) {
        SCOPED_TRACE(order == Order::NoDialog           ? "active window left empty"
                     : order == Order::PopupClosedFirst ? "popup closed before the dialog ended"
                                                        : "dialog ended under its open popup");
        auto w = std::make_shared<TestWindow>();
        auto& phrase = w->addControl<EditField>("phrase", {10, 10, 200, 22});
        phrase.setAccessibleName("Phrase");
        w->addControl<PushButton>("ok", {300, 270, 80, 20}, LockNone, "OK");
        std::vector<std::string> typed;
        phrase.KeyDown = [&](Control&, const KeyEvent& k) {
            typed.push_back(k.key);
            return false;
        };
        openActive(*w);
        phrase.setFocus();
        QWidget* frame = detail::frameWidget(*w);
        vxtest::processEvents();
        ASSERT_EQ(QGuiApplication::focusWindow(), frame->windowHandle());

        if (order == Order::NoDialog) {
            QApplication::setActiveWindow(nullptr);
        } else {
            DialogScript::useRealDialogs(true);
            QPointer<QWidget> popup;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QWidget* box = QApplication::activeModalWidget();
                if (!box || !box->isVisible())
                    return;
                poll.stop();
                popup = new QWidget(box, Qt::Popup);
                popup->setGeometry(box->geometry().x(), box->geometry().y(), 60, 40);
                popup->show();
                // The window system gives the keyboard back while the popup is open.
                frame->windowHandle()->requestActivate();
                QTimer::singleShot(50, box, [&, box] {
                    if (order == Order::PopupClosedFirst)
                        popup->close();
                    QTimer::singleShot(20, box, [box] { qobject_cast<QDialog*>(box)->done(0); });
                });
            });
            poll.start(10);
            MsgBox("Opened");
            DialogScript::useRealDialogs(false);
            ASSERT_TRUE(popup);
            if (order == Order::DialogEndedFirst)
                popup->close();
            delete popup.data();
            vxtest::processEvents();
            EXPECT_EQ(QApplication::activeWindow(), frame);
            EXPECT_EQ(vxtest::heardFocused(*w), std::vector<std::string>{"text:Phrase"});
        }
        ASSERT_EQ(QGuiApplication::focusWindow(), frame->windowHandle());
        QTest::keyClick(frame->windowHandle(), Qt::Key_Return);
        QTest::keyClick(frame->windowHandle(), Qt::Key_A, Qt::NoModifier);
        EXPECT_EQ(typed, (std::vector<std::string>{"\r", "a"}));
        EXPECT_TRUE(phrase.hasFocus());
        EXPECT_EQ(QApplication::activeWindow(), frame);
        EXPECT_EQ(vxtest::heardFocused(*w), std::vector<std::string>{"text:Phrase"});
        w->hide();
        done.push_back(w);
        vxtest::processEvents();
    }
    for (const auto& w : done)
        w->close();
    vxtest::processEvents();
}

TEST(KeyboardAccess, TabLeavesAMultiLineFieldThatTakesNoTabAlsoWhenItIsTheOnlyStop) {
    for (bool alone : {true, false}) {
        auto w = std::make_shared<TestWindow>();
        auto& box = w->addControl<EditField>("sql", {10, 10, 200, 80}, LockNone, EditField::MultiLine);
        box.setAcceptsTab(false);
        PushButton* next = alone ? nullptr : &w->addControl<PushButton>("place", {10, 100, 80, 20}, LockNone, "Place");
        openActive(*w);
        box.setText("name LIKE 'a%'");
        box.setFocus();
        key(Qt::Key_Tab, Qt::NoModifier, "\t");
        EXPECT_EQ(box.text(), "name LIKE 'a%'") << alone;
        if (next) {
            EXPECT_TRUE(next->hasFocus());
        }
        w->close();
    }
}

TEST(KeyboardAccess, RadioButtonsAndPopupMenusAreHeardInTheirRolesWithTheirLabels) {
    auto w = std::make_shared<TestWindow>();
    w->addControl<StaticText>("StaticText2", {10, 10, 110, 20}, LockNone, "Target database");
    auto& popup = w->addControl<PopupMenu>("PopupMenu1", {124, 10, 150, 20});
    auto& existing = w->addSetMember<RadioButton>("importOption", 0, {10, 40, 100, 20}, LockNone, "existing");
    auto& fresh = w->addSetMember<RadioButton>("importOption", 1, {120, 40, 100, 20}, LockNone, "new");
    popup.addRow("base8.vrx");
    popup.addRow("holiday.vrx");
    popup.setListIndex(1);
    fresh.setValue(true);
    openActive(*w);

    QAccessibleInterface* menu = heard(popup);
    EXPECT_EQ(menu->role(), QAccessible::ComboBox);
    EXPECT_EQ(menu->text(QAccessible::Name).toStdString(), "Target database");
    EXPECT_EQ(menu->text(QAccessible::Value).toStdString(), "holiday.vrx");
    ASSERT_EQ(menu->childCount(), 1);  // the rows the popup offers
    EXPECT_EQ(menu->child(0)->object(), static_cast<QObject*>(static_cast<QComboBox*>(detail::widgetOf(popup))->view()));

    for (auto [radio, on] : {std::pair{&existing, false}, std::pair{&fresh, true}}) {
        QAccessibleInterface* r = heard(*radio);
        EXPECT_EQ(r->role(), QAccessible::RadioButton) << radio->caption();
        EXPECT_TRUE(r->state().checkable);
        EXPECT_EQ(bool(r->state().checked), on) << radio->caption();
    }
    heard(existing)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    vxtest::processEvents();
    EXPECT_TRUE(existing.value());
    EXPECT_FALSE(fresh.value());
    EXPECT_EQ(vxtest::unnamedControls(*w), std::vector<std::string>{});
    w->close();
}

// Screen readers read a popup's shown row from its value (over the bus, its text) and
// from the row selected in the list it opens, whatever changed the shown row: a key,
// the program, or the list opened and left without a choice.
TEST(KeyboardAccess, PopupMenusAreHeardWithTheRowTheyShow) {
    auto w = std::make_shared<TestWindow>();
    w->addControl<StaticText>("StaticText2", {10, 10, 110, 20}, LockNone, "Target database");
    auto& popup = w->addControl<PopupMenu>("PopupMenu1", {124, 10, 150, 20});
    for (const char* row : {"base8.vrx", "holiday.vrx", "photos.vrx"})
        popup.addRow(row);
    openActive(*w);
    popup.setFocus();

    // The rows that the list's table interface reports selected (its cells say the same).
    auto selectedRows = [&] {
        std::vector<std::string> out;
        QAccessibleInterface* list = heard(popup)->child(0);
        if (list && list->tableInterface())
            for (int row : list->tableInterface()->selectedRows())
                out.push_back(popup.rowText(row));
        return out;
    };
    auto expectHeard = [&](const std::string& shown) {
        QAccessibleInterface* menu = heard(popup);
        EXPECT_EQ(popup.text(), shown);
        EXPECT_EQ(menu->text(QAccessible::Name).toStdString(), "Target database");
        EXPECT_EQ(menu->text(QAccessible::Value).toStdString(), shown);
        ASSERT_NE(menu->textInterface(), nullptr);
        EXPECT_EQ(menu->textInterface()->text(0, menu->textInterface()->characterCount()).toStdString(), shown);
        EXPECT_EQ(selectedRows(), shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{shown});
        // The keyboard is on the popup alone: no row of its closed list is heard focused
        // (a magnifier would follow it to where hidden rows lie).
        QAccessibleTableInterface* rows = menu->child(0)->tableInterface();
        ASSERT_NE(rows, nullptr);
        for (int row = 0; row < rows->rowCount(); ++row)
            EXPECT_FALSE(rows->cellAt(row, 0)->state().focused) << popup.rowText(row);
    };

    expectHeard("");  // nothing chosen yet
    const struct {
        const char* what;
        int key;
        const char* shown;
    } steps[] = {
        {"Down", Qt::Key_Down, "base8.vrx"},
        {"Down", Qt::Key_Down, "holiday.vrx"},
        {"End", Qt::Key_End, "photos.vrx"},
        {"Home", Qt::Key_Home, "base8.vrx"},
        {"Down", Qt::Key_Down, "holiday.vrx"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        key(s.key);
        expectHeard(s.shown);
    }
    popup.setListIndex(2);
    expectHeard("photos.vrx");
    popup.insertRow(0, "archive.vrx");
    expectHeard("photos.vrx");

    // The list opened and the pointer crossing another row, then closed without a choice.
    auto* combo = static_cast<QComboBox*>(detail::widgetOf(popup));
    combo->showPopup();
    combo->view()->setCurrentIndex(combo->model()->index(1, 0));
    combo->hidePopup();
    vxtest::processEvents();
    expectHeard("photos.vrx");
    // Return (or a click) on a row of the opened list chooses it: the list closes first,
    // and the row is read from it then.
    combo->showPopup();
    combo->view()->setCurrentIndex(combo->model()->index(2, 0));
    QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(combo->view(), &choose);
    vxtest::processEvents();
    expectHeard("holiday.vrx");

    popup.deleteAllRows();
    expectHeard("");
    w->close();
}

TEST(KeyboardAccess, HomeEndAndPageKeysMoveToTheirRowAndSelectIt) {
    auto w = std::make_shared<TestWindow>();
    auto& list = w->addControl<ListBox>("files", {10, 10, 200, 120});
    list.setColumnCount(3);
    auto& empty = w->addControl<ListBox>("none", {220, 10, 150, 120});
    for (int i = 0; i < 50; ++i)
        list.AddRow("row " + std::to_string(i));
    int changes = 0;
    list.Change = [&](ListBox&) { ++changes; };
    openActive(*w);
    vxtest::processEvents();

    struct Step {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        int row;       // the one selected row after the key; -1: see `count`
        int count = 1;  // rows selected
    };
    const Step single[] = {
        {"End", Qt::Key_End, Qt::NoModifier, 49},
        {"Home", Qt::Key_Home, Qt::NoModifier, 0},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 49},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 0},
        {"keypad End", Qt::Key_End, Qt::KeypadModifier, 49},
    };
    for (auto selection : {ListBox::Selection::Single, ListBox::Selection::Multiple}) {
        list.setSelectionType(selection);
        list.setFocus();
        list.setListIndex(10);
        for (const Step& s : single) {
            SCOPED_TRACE(std::string(s.what) + (selection == ListBox::Selection::Multiple ? " (multiple)" : ""));
            changes = 0;
            key(s.key, s.mods);
            EXPECT_EQ(list.ListIndex(), s.row);
            EXPECT_EQ(list.SelCount(), s.count);
            EXPECT_EQ(changes, 1);
            // The row, not another cell of it: the current cell stays in its column.
            EXPECT_EQ(static_cast<QAbstractItemView*>(detail::widgetOf(list))->currentIndex().column(), 0);
        }
    }

    // The current row without a selection, as when the list takes the focus: the key
    // selects it even where it does not move.
    list.setSelectionType(ListBox::Selection::Single);
    list.setListIndex(0);
    list.setListIndex(-1);
    key(Qt::Key_Home);
    EXPECT_EQ(list.ListIndex(), 0);
    key(Qt::Key_PageUp);
    EXPECT_EQ(list.ListIndex(), 0);
    key(Qt::Key_PageDown);
    const int page = list.ListIndex();
    EXPECT_GT(page, 1);
    EXPECT_EQ(list.SelCount(), 1);
    key(Qt::Key_PageDown);
    EXPECT_GT(list.ListIndex(), page);
    key(Qt::Key_PageUp);
    EXPECT_EQ(list.ListIndex(), page);
    list.setListIndex(49);
    list.setListIndex(-1);
    key(Qt::Key_PageDown);
    EXPECT_EQ(list.ListIndex(), 49);

    // Shift still reaches out from where the selection began in a list of several rows,
    // with Ctrl as without it.
    struct Extend {
        int key;
        Qt::KeyboardModifiers mods;
        int from, lowest, count;
    };
    const Extend extend[] = {
        {Qt::Key_End, Qt::ShiftModifier, 3, 3, 47},
        {Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier, 3, 3, 47},
        {Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier, 10, 0, 11},
        {Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier, 40, 40, 10},
    };
    list.setSelectionType(ListBox::Selection::Multiple);
    for (const Extend& e : extend) {
        SCOPED_TRACE(QKeySequence(e.key | int(e.mods & ~Qt::KeypadModifier)).toString().toStdString());
        list.setListIndex(e.from - 1);
        key(Qt::Key_Down);  // the selection begins here
        ASSERT_EQ(list.ListIndex(), e.from);
        key(e.key, e.mods);
        EXPECT_EQ(list.ListIndex(), e.lowest);
        EXPECT_EQ(list.SelCount(), e.count);
    }
    // In a list of one selected row it selects the row it reaches.
    list.setSelectionType(ListBox::Selection::Single);
    list.setListIndex(3);
    key(Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(list.ListIndex(), 49);
    EXPECT_EQ(list.SelCount(), 1);

    empty.setFocus();
    key(Qt::Key_End);
    key(Qt::Key_PageDown);
    EXPECT_EQ(empty.ListIndex(), -1);
    w->close();
}

TEST(KeyboardAccess, AWindowsTabOrderPlacesPictureButtonsBeforeTheyShow) {
    auto w = std::make_shared<TestWindow>();
    auto& first = w->addControl<PushButton>("first", {10, 10, 80, 20}, LockNone, "First");
    auto& pic = w->addControl<Canvas>("openc", {100, 10, 40, 40});
    pic.MouseDown = [](Control&, int, int) { return true; };
    pic.setHelpTag("Open database");
    auto& last = w->addControl<PushButton>("last", {200, 10, 80, 20}, LockNone, "Last");
    w->setTabOrder({&last, &pic, &first});  // as a window's constructor sets it
    openActive(*w);

    last.setFocus();
    key(Qt::Key_Tab);
    EXPECT_TRUE(pic.hasFocus());
    key(Qt::Key_Tab);
    EXPECT_TRUE(first.hasFocus());
    w->close();
}

TEST(KeyboardAccess, TabPassesAFieldThatIsNoTabStopAndAClickStillFocusesIt) {
    auto w = std::make_shared<TestWindow>();
    auto& before = w->addControl<PushButton>("before", {10, 10, 80, 20}, LockNone, "Before");
    auto& status = w->addSetMember<EditField>("status", 0, {10, 40, 200, 22}, LockNone, unsigned(EditField::Styled));
    status.setReadOnly(true);
    status.setTabStop(false);
    auto& after = w->addControl<PushButton>("after", {10, 70, 80, 20}, LockNone, "After");
    auto& member = w->newSetMember<EditField>("status");  // takes the template's setting
    member.setBounds({10, 100, 200, 22});
    openActive(*w);
    EXPECT_FALSE(member.tabStop());

    before.setFocus();
    key(Qt::Key_Tab);
    EXPECT_TRUE(after.hasFocus());
    key(Qt::Key_Tab);
    EXPECT_TRUE(before.hasFocus());  // the member is passed by too
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(after.hasFocus());

    // A click as the window system delivers it.
    QTest::mouseClick(static_cast<QAbstractScrollArea*>(detail::widgetOf(status))->viewport(), Qt::LeftButton, {},
                      QPoint(5, 5));
    EXPECT_TRUE(status.hasFocus());

    status.setTabStop(true);
    after.setFocus();
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(status.hasFocus());
    w->close();
}

TEST(KeyboardAccess, ArrowKeysChooseTheRadioButtonTheyReachInItsGroupOnly) {
    auto w = std::make_shared<TestWindow>();
    // Made out of their screen order: the arrows follow what the user sees.
    auto& low = w->addSetMember<RadioButton>("mode", 0, {10, 70, 150, 20}, LockNone, "Low");
    auto& high = w->addSetMember<RadioButton>("mode", 1, {10, 10, 150, 20}, LockNone, "High");
    auto& off = w->addSetMember<RadioButton>("mode", 2, {10, 40, 150, 20}, LockNone, "Off");
    auto& box = w->addControl<Canvas>("panel", {200, 10, 180, 100});
    auto& other = w->addControl<RadioButton>("other", {210, 40, 150, 20}, LockNone, "Elsewhere");
    other.setParentControl(&box);
    other.setValue(true);
    std::vector<std::string> chosen;
    for (RadioButton* r : {&low, &high, &off})
        r->Action = [&](RadioButton& b) { chosen.push_back(b.caption()); };
    high.setValue(true);
    openActive(*w);
    chosen.clear();

    high.setFocus();
    key(Qt::Key_Up);  // the first: nowhere to go
    EXPECT_TRUE(high.hasFocus());
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    EXPECT_TRUE(low.hasFocus());
    key(Qt::Key_Down);  // the last: the group does not wrap, nor lead elsewhere
    EXPECT_TRUE(low.hasFocus());
    key(Qt::Key_Left);
    EXPECT_EQ(chosen, (std::vector<std::string>{"Off", "Low", "Off"}));
    EXPECT_TRUE(off.value() && !low.value() && !high.value());
    EXPECT_TRUE(other.value());

    // A member that cannot be chosen is passed over.
    off.setEnabled(false);
    low.setFocus();
    key(Qt::Key_Up);
    EXPECT_TRUE(high.hasFocus());
    EXPECT_TRUE(high.value());
    w->close();
}
