// Controls: control sets, mouse and key events, styled text, value events, names.
#include "platform/Controls.h"
#include "platform/Exceptions.h"
#include "platform/Control_p.h"
#include "platform/ListBox.h"
#include "platform/Window.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextEdit>

#include <string>
#include <vector>

using namespace vx;

namespace {

class TestWindow : public Window {
public:
    TestWindow() { setSize(400, 300); }
    std::vector<std::string> keys;

protected:
    bool Event_KeyDown(const KeyEvent& k) override {
        keys.push_back(k.key);
        return false;
    }
};

// Opens the window and makes its frame the active window, so that focus and key events sent to
// child widgets behave as in a focused window; tests that only check state or draw skip this and
// open the window themselves.
std::shared_ptr<TestWindow> openWindow() {
    auto w = std::make_shared<TestWindow>();
    w->open();
    QApplication::setActiveWindow(detail::frameWidget(*w));
    return w;
}

// Input as the toolkit delivers it to a widget (and, unconsumed, to its parents).
void mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons held = Qt::NoButton) {
    // Press and release report the left button as the one that changed, and a move reports none;
    // `held` says what is down during the event, so a drag passes LeftButton and a plain move
    // keeps the default.
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The global position is mapped from the widget, and sendEvent delivers synchronously, so
    // every handler has run by the time this returns.
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
// The press is sent with the left button held and the release with nothing held, the same states a
// real click reports.
void click(QWidget* w, QPoint p) {
    mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, p);
}
void enter(QWidget* w) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(w->mapToGlobal(QPoint(1, 1))));
    QApplication::sendEvent(w, &e);
}
void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}
// A press and a release are sent with the same key, modifiers and text; handlers in these tests
// only look at the press.
void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(w, &release);
}
// Each character is upper-cased to pick its key code, for example 'x' becomes 'X', which gives
// Key_A + 23 = Key_X with text "x". The mapping only fits the ASCII letters typed here.
void type(QWidget* w, const QString& text) {
    for (QChar c : text)
        key(w, Qt::Key_A + (c.toUpper().unicode() - 'A'), Qt::NoModifier, QString(c));
}

// Formats a rectangle as "left,top WxH", for example {10,10,250,22} gives "10,10 250x22", so that
// a failed comparison prints both rectangles.
std::string show(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

} // namespace

TEST(ControlSet, MembersCopyTheTemplateAndKeepTheirIndexes) {
    auto w = std::make_shared<TestWindow>();
    auto& panel = w->addControl<PagePanel>("PagePanel1", {10, 10, 300, 200}, LockLeft | LockTop | LockRight);
    // The template is member 0 of the set "EditField1", created with the Styled flag, and every
    // setting below is made on it before any copy exists.
    auto& tmpl = w->addSetMember<EditField>("EditField1", 0, {10, 10, 250, 22}, LockLeft | LockTop | LockRight,
                                            EditField::Styled);
    tmpl.setParentControl(&panel, 0);
    tmpl.setReadOnly(true);
    tmpl.setMaxLength(8);
    tmpl.setVisible(false);
    tmpl.setHelpTag("status");
    std::vector<int> changed;
    // The handler records the index of the member whose text changed; because members take it from
    // the template, m2's change logs 2.
    tmpl.TextChange = [&](EditField& f) { changed.push_back(f.index()); };
    w->open();

    // Each new member takes the index after the highest in the set, so the three calls give 1, 2
    // and 3.
    auto& m1 = w->newSetMember<EditField>("EditField1");
    auto& m2 = w->newSetMember<EditField>("EditField1");
    auto& m3 = w->newSetMember<EditField>("EditField1");
    EXPECT_EQ(m1.index(), 1);
    EXPECT_EQ(m3.index(), 3);
    EXPECT_EQ(&w->member<EditField>("EditField1", 2), &m2);
    // Looking up the bare set name finds the template at index 0, not a later member.
    EXPECT_EQ(w->findControl("EditField1"), &tmpl);

    // Design settings and handlers come from the template.
    EXPECT_TRUE(m2.styled());
    EXPECT_TRUE(m2.readOnly());
    EXPECT_EQ(m2.maxLength(), 8);
    EXPECT_FALSE(m2.visible());
    EXPECT_EQ(m2.helpTag(), "status");
    EXPECT_EQ(m2.parentControl(), &panel);
    EXPECT_EQ(m2.page(), 0);
    EXPECT_EQ(show(m2.bounds()), show(tmpl.bounds()));
    EXPECT_EQ(m2.locks(), tmpl.locks());
    m2.setText("hello world");
    // The copied maximum length of 8 cuts the 11-character text to "hello wo".
    EXPECT_EQ(m2.text(), "hello wo");
    // Only m2's setText is logged; the template's own settings made no text change.
    EXPECT_EQ(changed, std::vector<int>{2});

    // A change to a member is not passed on to later members.
    m1.setReadOnly(false);
    // This member, index 4, is copied from the template, which is still read-only, not from m1.
    EXPECT_TRUE(w->newSetMember<EditField>("EditField1").readOnly());

    // Removing a member leaves the others' indexes; a new one goes above the highest.
    w->removeControl(m2);
    EXPECT_EQ(w->findMember("EditField1", 2), nullptr);
    EXPECT_EQ(m3.index(), 3);
    // The members left are 0, 1, 3 and 4; the gap at 2 stays, and the new member gets 4 + 1 = 5.
    EXPECT_EQ(w->newSetMember<EditField>("EditField1").index(), 5);
    // Renumbering keeps the order and closes the gaps: 0, 1, 3, 4, 5 become 0 to 4, so m3 moves
    // from 3 to 2.
    w->renumberSet("EditField1");
    std::vector<int> idx;
    for (Control* c : w->setMembers("EditField1"))
        idx.push_back(c->index());
    EXPECT_EQ(idx, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(&w->member<EditField>("EditField1", 2), &m3);

    // Three failures are checked: a set name that does not exist, a name whose control is of
    // another class, and adding a second control under a name already in use.
    EXPECT_THROW(w->newSetMember("nothing"), NilObjectException);
    EXPECT_THROW(w->control<PushButton>("EditField1"), NilObjectException);
    EXPECT_THROW((w->addControl<Canvas>("PagePanel1", {0, 0, 1, 1})), std::invalid_argument);
    w->close();
}

TEST(ControlEvents, CanvasMouseEnterExitDownDragUp) {
    auto w = openWindow();
    auto& cv = w->addControl<Canvas>("stopc", {50, 40, 30, 30});
    auto& other = w->addControl<Canvas>("other", {200, 40, 30, 30});
    std::vector<std::string> log;
    cv.MouseEnter = [&](Control&) { log.push_back("enter"); };
    cv.MouseExit = [&](Control&) { log.push_back("exit"); };
    cv.MouseDown = [&](Control&, int x, int y) {
        log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
        return true;
    };
    cv.MouseDrag = [&](Control&, int x, int) { log.push_back("drag " + std::to_string(x)); };
    cv.MouseUp = [&](Control&, int, int) { log.push_back("up"); };
    // A canvas takes no focus, and the check at the end shows that a press on it does not give it
    // the focus either.
    EXPECT_FALSE(cv.takesFocus());
    QWidget* cw = detail::widgetOf(cv);
    QWidget* ow = detail::widgetOf(other);

    // Entering and leaving the other canvas must add nothing to cv's log.
    enter(ow);
    leave(ow);
    enter(cw);
    // The press is reported in the canvas's own coordinates (7,9). Because MouseDown returns true,
    // the moves that follow with the button held come back as drags.
    mouse(cw, QEvent::MouseButtonPress, QPoint(7, 9), Qt::LeftButton);
    mouse(cw, QEvent::MouseMove, QPoint(12, 9), Qt::LeftButton);
    mouse(cw, QEvent::MouseButtonRelease, QPoint(12, 9));
    leave(cw);
    enter(ow);
    // Without a press it took, moves are plain moves.
    mouse(cw, QEvent::MouseMove, QPoint(3, 3));
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "down 7,9", "drag 12", "up", "exit"}));
    EXPECT_EQ(QApplication::focusWidget() == cw, false);
    w->close();
}

TEST(ControlEvents, TypedKeysActAsTheKeyboardWould) {
    auto w = openWindow();
    auto& f = w->addControl<EditField>("f", {10, 10, 200, 24});
    std::string seen;
    f.KeyDown = [&](Control&, const KeyEvent& k) {
        seen += k.key;
        return k.key == "x";
    };
    // Tracing the keys: a and b give "ab"; x is consumed by the handler, which returns true for
    // it; c gives "abc"; \b deletes the c; the two \x1c keys move the insertion point back over
    // "ab" to the start; Z and é are then inserted there, giving "Zéab". The handler still sees
    // every key, the consumed x included.
    f.typeKeys("abxc\b\x1c\x1cZé");
    EXPECT_TRUE(f.hasFocus());
    EXPECT_EQ(f.text(), "Zéab");
    EXPECT_EQ(seen, "abxc\b\x1c\x1cZé");
    w->close();
}

TEST(ControlEvents, EditFieldKeyDownCanConsumeAKey) {
    auto w = openWindow();
    auto& f = w->addControl<EditField>("searchField", {10, 10, 200, 24});
    auto& ok = w->addControl<PushButton>("ok", {10, 50, 80, 20}, LockNone, "OK");
    ok.setDefault(true);
    int pressed = 0;
    ok.Action = [&](PushButton&) { ++pressed; };
    std::vector<KeyEvent> seen;
    f.KeyDown = [&](Control&, const KeyEvent& k) {
        seen.push_back(k);
        return k.key == "x";
    };
    f.setFocus();
    QWidget* fw = detail::widgetOf(f);
    // The x is consumed, so the text is "ab", and seen holds three entries: a, x and b.
    type(fw, "axb");
    EXPECT_EQ(f.text(), "ab");
    // A modifier pressed alone reaches no handler.
    key(fw, Qt::Key_Shift, Qt::ShiftModifier);
    key(fw, Qt::Key_Control, Qt::ControlModifier);

    key(fw, Qt::Key_Return, Qt::NoModifier, "\r");
    key(fw, Qt::Key_Enter, Qt::KeypadModifier, "\r");
    key(fw, Qt::Key_Backspace, Qt::ControlModifier);
    // The modifier keys added nothing, so entries 3 to 5 are Return, keypad Enter and
    // Ctrl+Backspace. Return and keypad Enter give different key strings and different key codes.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[3].key, "\r");
    EXPECT_EQ(seen[3].keyCode, 36);
    EXPECT_EQ(seen[4].key, "\x03");
    EXPECT_EQ(seen[4].keyCode, 76);
    EXPECT_EQ(seen[5].keyCode, 51);
    EXPECT_TRUE(seen[5].control);
    // Return and Enter, not consumed, went on to the window and its default button.
    EXPECT_EQ(pressed, 2);
    // Only Return and Enter reach the window; the letters and Ctrl+Backspace do not.
    EXPECT_EQ(w->keys, (std::vector<std::string>{"\r", "\x03"}));
    w->close();
}

TEST(ControlText, BoldRunsAreCharacterFormatsAndDataShowsLiterally) {
    auto w = std::make_shared<TestWindow>();
    auto& f = w->addControl<EditField>("status", {10, 10, 300, 22}, LockNone, EditField::Styled);
    f.setReadOnly(true);
    // The text looks like markup and contains é as two UTF-8 bytes; it must come back unchanged
    // and must never be rendered as markup.
    const std::string data = "Disk <b>1</b> - /home/x/\xC3\xA9t\xC3\xA9.txt";
    f.setText(data);
    EXPECT_EQ(f.text(), data);
    f.setStyleBold(0, 12, true);  // "Disk <b>1</b>" has 13 characters; 12 of them bold
    // boldAt counts characters, so indexes 0 to 11 are bold and index 12, the last character of
    // "Disk <b>1</b>", is not.
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(f.boldAt(i)) << i;
    EXPECT_FALSE(f.boldAt(12));
    auto* te = qobject_cast<QTextEdit*>(detail::widgetOf(f));
    ASSERT_NE(te, nullptr);
    EXPECT_EQ(te->toPlainText().toStdString(), data);
    // The markup in the data is stored as escaped text, not as a bold tag.
    EXPECT_TRUE(te->toHtml().contains("&lt;b&gt;"));

    // New text starts plain; a later bold run covers only its own characters.
    f.setText("ab\xC3\xA9" "cd");
    EXPECT_FALSE(f.boldAt(0));
    // A run starting at 1 with length 2 covers characters 1 and 2, the é included, so character 3
    // stays plain.
    f.setStyleBold(1, 2, true);
    EXPECT_FALSE(f.boldAt(0));
    EXPECT_TRUE(f.boldAt(2));
    EXPECT_FALSE(f.boldAt(3));

    auto& label = w->addControl<StaticText>("label", {10, 40, 300, 20}, LockNone, "<b>x</b>");
    auto* l = qobject_cast<QLabel*>(detail::widgetOf(label));
    // A static text shows its caption as plain text, so the tags are displayed literally.
    EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), "<b>x</b>");
}

TEST(ControlText, SelectionAndLimitCountCharacters) {
    auto w = std::make_shared<TestWindow>();
    for (unsigned style : {unsigned(EditField::SingleLine), unsigned(EditField::Styled)}) {
        auto& f = w->addControl<EditField>("f" + std::to_string(style), {10, 10, 100, 22}, LockNone, style);
        f.setMaxLength(4);
        // The literal is split for the same hex-escape reason. The limit of 4 counts characters,
        // so é, 1, 2 and 3 are kept, which is five bytes.
        f.setText("\xC3\xA9" "12345");
        EXPECT_EQ(f.text(), "\xC3\xA9" "123") << style;
        // Selection positions also count characters: starting at 1 skips the whole é, and a length
        // of 2 selects "12".
        f.setSelStart(1);
        f.setSelLength(2);
        EXPECT_EQ(f.selText(), "12") << style;
        // Putting the start at the end (position 4) leaves an empty selection.
        f.setSelStart(4);
        EXPECT_EQ(f.selStart(), 4);
        EXPECT_EQ(f.selLength(), 0);
        f.selectAll();
        EXPECT_EQ(f.selLength(), 4);
    }
}

TEST(ControlValues, ChangeEventsFireOncePerChangeFromUserOrCode) {
    auto w = openWindow();
    auto& box = w->addControl<CheckBox>("spotlight_checkbox", {10, 10, 20, 20});
    int boxActions = 0;
    box.Action = [&](CheckBox&) { ++boxActions; };
    // Only the first setValue(true) is a change and fires the action; the click then turns the box
    // off and fires it a second time.
    box.setValue(true);
    box.setValue(true);
    click(detail::widgetOf(box), QPoint(5, 10));
    EXPECT_FALSE(box.value());
    EXPECT_EQ(boxActions, 2);

    auto& pop = w->addControl<PopupMenu>("visPopup", {10, 40, 100, 20});
    int popChanges = 0;
    pop.Change = [&](PopupMenu&) { ++popChanges; };
    pop.addRow("visible");
    pop.addRow("invisible");
    // Adding rows selects nothing and fires no Change, so the index stays at -1.
    EXPECT_EQ(pop.listIndex(), -1);
    EXPECT_EQ(popChanges, 0);
    pop.setListIndex(1);
    // Setting the index it already has is not a change, so the count stays at 1.
    pop.setListIndex(1);
    EXPECT_EQ(pop.text(), "invisible");
    EXPECT_EQ(popChanges, 1);

    // Radio buttons as one indexed set on the same parent.
    std::vector<int> picked;
    auto& r0 = w->addSetMember<RadioButton>("workmodes", 0, {10, 70, 100, 20}, LockNone, "one");
    r0.Action = [&](RadioButton& r) { picked.push_back(r.index()); };
    auto& r1 = w->addSetMember<RadioButton>("workmodes", 1, {10, 95, 100, 20}, LockNone, "two");
    r1.Action = r0.Action;
    // Setting r1 logs 1. The first click on r0 then logs 0 and turns r1 off without a call for r1;
    // the second click on r0, which is already on, logs nothing.
    r1.setValue(true);
    click(detail::widgetOf(r0), QPoint(5, 10));
    click(detail::widgetOf(r0), QPoint(5, 10));
    EXPECT_TRUE(r0.value());
    EXPECT_FALSE(r1.value());
    EXPECT_EQ(picked, (std::vector<int>{1, 0}));

    auto& bar = w->addControl<ProgressBar>("Lprogress", {10, 120, 100, 20});
    bar.setMaximum(40);
    bar.setValue(10);
    EXPECT_EQ(bar.value(), 10);
    EXPECT_EQ(bar.maximum(), 40);
    w->close();
}

TEST(ControlPages, ControlsShowOnlyWithTheirPage) {
    auto w = openWindow();
    // The last argument gives the panel two pages, numbered 0 and 1.
    auto& panel = w->addControl<PagePanel>("PagePanel1", {6, 6, 300, 100}, LockNone, 2);
    auto& a = w->addControl<StaticText>("noOFitems", {20, 14, 100, 20}, LockNone, "0");
    auto& b = w->addControl<ProgressBar>("Lprogress", {20, 60, 100, 20});
    auto& all = w->addControl<PushButton>("PushButton_cancel", {20, 80, 80, 20}, LockNone, "Cancel");
    a.setParentControl(&panel, 0);
    b.setParentControl(&panel, 1);
    // Without a page number the button belongs to the panel on every page, so it stays shown
    // whichever page is current.
    all.setParentControl(&panel);
    EXPECT_EQ(show(a.bounds()), show({20, 14, 100, 20}));  // window coordinates kept
    EXPECT_TRUE(a.isShown());
    EXPECT_FALSE(b.isShown());
    panel.setValue(1);
    EXPECT_FALSE(a.isShown());
    EXPECT_TRUE(b.isShown());
    EXPECT_TRUE(all.isShown());
    // The shown state and the widget's own visibility agree in both directions.
    EXPECT_TRUE(detail::widgetOf(b)->isVisible());
    EXPECT_FALSE(detail::widgetOf(a)->isVisible());

    panel.removePage(0);  // page 1 becomes page 0; page 0's controls are gone from view
    EXPECT_EQ(panel.pageCount(), 1);
    EXPECT_EQ(b.page(), 0);
    EXPECT_TRUE(b.isShown());
    EXPECT_FALSE(a.isShown());
    w->close();
}

TEST(ControlLooks, ASeparatorAlongAPlacardsEdgeLeavesItsBorderWhole) {
    auto w = std::make_shared<TestWindow>();
    // The placard spans y 20 to 41 and the separator y 39 to 42, so the two overlap on the
    // placard's bottom rows.
    auto& placard = w->addControl<Placard>("Placard1", {20, 20, 200, 22});
    auto& line = w->addControl<Separator>("Separator1", {0, 39, 400, 4}, LockNone, Separator::Orientation::Horizontal);
    w->open();
    const QRect box(20, 20, 200, 22);
    // The grabbed box is exactly the placard's rectangle, in the content widget's coordinates.
    const auto shot = [&] { return detail::contentWidget(*w)->grab(box).toImage(); };
    line.setVisible(false);
    const QImage alone = shot();
    line.setVisible(true);
    // Equal images mean the visible separator changes nothing inside the placard's rectangle.
    EXPECT_EQ(shot(), alone);
    (void)placard;
    w->close();
}

TEST(ControlNames, ScreenReadersHearGivenNameCaptionHelpTagLabelOrDescriptionNeverTheInternalName) {
    auto w = std::make_shared<TestWindow>();
    auto& ok = w->addControl<PushButton>("PushButton_ok", {0, 0, 80, 20}, LockNone, "OK");
    auto& pic = w->addControl<Canvas>("prefsc", {0, 30, 48, 48});
    pic.MouseDown = [](Control&, int, int) { return false; };
    auto& field = w->addControl<EditField>("searchField", {90, 90, 100, 22});
    auto& folder = w->addControl<StaticText>("folderLabel", {0, 90, 84, 20}, LockNone, "Folder");
    auto& list = w->addControl<ListBox>("dbList", {0, 150, 100, 80});
    w->addControl<StaticText>("listTitle", {4, 126, 90, 18}, LockNone, "Catalogues:");
    auto& status = w->addControl<StaticText>("status", {120, 126, 90, 18}, LockNone, "12 items");
    auto& count = w->addControl<PopupMenu>("countMenu", {120, 150, 90, 20});
    auto& dots = w->addControl<PushButton>("chooseButton", {200, 90, 30, 20}, LockNone, "...");
    auto& unnamed = w->addControl<CheckBox>("spotlight_checkbox", {250, 0, 20, 20}, LockNone, "");
    w->addControl<Separator>("Separator1", {0, 250, 400, 4});
    w->open();

    const auto heard = [](const Control& c) { return detail::widgetOf(c)->accessibleName().toStdString(); };
    EXPECT_EQ(heard(ok), "OK");
    // The field takes its name from "Folder", which is on the same top line (90) and ends just
    // left of the field.
    EXPECT_EQ(heard(field), "Folder");        // the text just left of it on its line
    EXPECT_EQ(heard(list), "Catalogues:");    // a text ending in ":" right above it
    EXPECT_EQ(heard(count), "");              // a status text above is no label
    EXPECT_EQ(heard(pic), "");                // nothing says what it does ...
    EXPECT_EQ(heard(unnamed), "");            // ... and the internal name is never heard
    // Each control with no name to be heard is listed as "name: ", in the order the controls were
    // added. The dots button and the separator are not listed.
    EXPECT_EQ(vxtest::unnamedControls(*w),
              (std::vector<std::string>{"prefsc: ", "countMenu: ", "spotlight_checkbox: "}));

    pic.setHelpTag("Settings window ...");
    EXPECT_EQ(heard(pic), "Settings window ...");
    folder.setText("Database folder");        // a label's new text follows
    EXPECT_EQ(heard(field), "Database folder");
    // An explicit label gives the status text as the name, even though its position alone did not.
    count.setLabel(&status);
    EXPECT_EQ(heard(count), "12 items");
    dots.setAccessibleName("Choose folder");  // a given name wins over the caption
    EXPECT_EQ(heard(dots), "Choose folder");
    dots.setAccessibleName("");
    EXPECT_EQ(heard(dots), "...");
    unnamed.setAccessibleName("Spotlight");
    ok.setCaption("Next");
    EXPECT_EQ(heard(ok), "Next");
    w->removeControl(status);
    // Removing the status text clears the popup's label, leaving it unnamed again; pic (now with a
    // help tag) and the checkbox (now with a given name) drop off the list.
    EXPECT_EQ(count.label(), nullptr);
    EXPECT_EQ(vxtest::unnamedControls(*w), (std::vector<std::string>{"countMenu: "}));
    count.setDescription("Items per page");  // the last resort, below a label
    EXPECT_EQ(heard(count), "Items per page");
    field.setHelpTag("Search text");
    // The field's help tag takes precedence over its label text "Database folder".
    EXPECT_EQ(heard(field), "Search text");
    w->close();
}
