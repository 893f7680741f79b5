// Windows: lock layout on resize, the shared-instance accessor, close handling, drops.
#include "platform/BlockedClose_p.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Control_p.h"
#include "platform/Screen.h"
#include "platform/Window.h"
#include "platform/WindowAccessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <filesystem>
#include <map>

using namespace vx;

namespace {

struct Placed {
    const char* name;
    int index;  // -1: not a set member
    Rect at800;
    unsigned locks;
    Rect at600;  // where the window of 600 by 400 puts it
};

constexpr unsigned L = LockLeft, T = LockTop, R = LockRight, B = LockBottom;

// The main window's controls: kinds, design places in the 800 by 550 window, locks,
// and their places at the minimum size of 600 by 400.
const std::vector<Placed> kMainLayout = {
    {"Placard1", -1, {177, 53, 600, 22}, L | T | R, {177, 53, 400, 22}},
    {"info", -1, {183, 55, 588, 18}, L | T | R, {183, 55, 388, 18}},
    {"Canvas1bg", -1, {145, 84, 20, 20}, L | T | R | B, {145, 84, -180, -130}},
    {"prefsc", -1, {20, 16, 48, 48}, 0, {20, 16, 48, 48}},
    {"searchField", -1, {265, 16, 457, 24}, L | T | R, {265, 16, 257, 24}},
    {"openc", -1, {20, 490, 40, 40}, L | B, {20, 340, 40, 40}},
    {"newc", -1, {73, 490, 40, 40}, L | B, {73, 340, 40, 40}},
    {"sOptionc", -1, {221, 16, 32, 32}, L | T, {221, 16, 32, 32}},
    {"caser", -1, {177, 16, 32, 32}, L | T, {177, 16, 32, 32}},
    {"CustomTabPanelTabs1", -1, {177, 84, 600, 27}, L | T | R, {177, 84, 400, 27}},
    {"PagePanel1", -1, {177, 111, 600, 419}, L | T | R | B, {177, 111, 400, 269}},
    {"EditField1", 0, {177, 111, 555, 22}, L | T | R, {177, 111, 355, 22}},
    {"PopupMenu1", 0, {734, 111, 22, 20}, T | R, {534, 111, 22, 20}},
    {"tmpField", 0, {197, 171, 520, 298}, L | T | R | B, {197, 171, 320, 148}},
    {"tabstopcanvas", 0, {756, 111, 20, 20}, T | R, {556, 111, 20, 20}},
    {"ProgressBar1", 0, {197, 143, 559, 20}, 0, {197, 143, 559, 20}},
    {"datasList", -1, {20, 111, 145, 367}, L | T | B, {20, 111, 145, 217}},
    {"Separator1", -1, {0, 72, 800, 4}, L | T | R, {0, 72, 600, 4}},
    {"StaticText1", -1, {20, 84, 137, 20}, L | T, {20, 84, 137, 20}},
    {"newdisc", -1, {94, 16, 48, 48}, 0, {94, 16, 48, 48}},
    {"Separator2", -1, {78, 16, 4, 48}, 0, {78, 16, 4, 48}},
    {"removedb", -1, {125, 490, 40, 40}, L | B, {125, 340, 40, 40}},
    {"Separator3", -1, {169, 262, 4, 64}, 0, {169, 262, 4, 64}},
    {"Separator4", -1, {153, 1, 4, 72}, L | T, {153, 1, 4, 72}},
    {"spotlight_checkbox", -1, {757, 18, 20, 20}, T | R, {557, 18, 20, 20}},
    {"spotlight_canvas", -1, {729, 16, 24, 24}, T | R, {529, 16, 24, 24}},
};

class LayoutWindow : public Window {
public:
    LayoutWindow() {
        setTitle("Layout");
        setSize(800, 550);
        setMinSize(600, 400);
        for (const Placed& p : kMainLayout)
            make(p);
    }

private:
    void make(const Placed& p) {
        const std::string n = p.name;
        Control* c = nullptr;
        if (n == "Placard1")
            c = &addControl<Placard>(n, p.at800, p.locks);
        else if (n == "info" || n == "StaticText1")
            c = &addControl<StaticText>(n, p.at800, p.locks, "text");
        else if (n == "searchField")
            c = &addControl<EditField>(n, p.at800, p.locks);
        else if (n == "PagePanel1")
            c = &addControl<PagePanel>(n, p.at800, p.locks);
        else if (n == "EditField1")
            c = &addSetMember<EditField>(n, 0, p.at800, p.locks, EditField::Styled);
        else if (n == "PopupMenu1")
            c = &addSetMember<PopupMenu>(n, 0, p.at800, p.locks);
        else if (n == "ProgressBar1")
            c = &addSetMember<ProgressBar>(n, 0, p.at800, p.locks);
        else if (p.index == 0)
            c = &addSetMember<Canvas>(n, 0, p.at800, p.locks);  // list and stop-button stand-ins
        else if (n.rfind("Separator", 0) == 0)
            c = &addControl<Separator>(n, p.at800, p.locks);
        else if (n == "spotlight_checkbox")
            c = &addControl<CheckBox>(n, p.at800, p.locks);
        else
            c = &addControl<Canvas>(n, p.at800, p.locks);  // picture buttons, list, tab strip
        if (n == "info")
            c->setParentControl(findControl("Placard1"));
        if (p.index == 0) {
            c->setParentControl(findControl("PagePanel1"), 0);
            c->setVisible(false);
        }
    }
};

Rect where(const Window& w, const Placed& p) {
    const Control* c = p.index < 0 ? w.findControl(p.name) : w.findMember(p.name, p.index);
    return c ? c->bounds() : Rect{-1, -1, -1, -1};
}

std::string show(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

void expectLayout(const Window& w, bool small) {
    for (const Placed& p : kMainLayout) {
        Rect want = small ? p.at600 : p.at800;
        EXPECT_EQ(show(where(w, p)), show(want)) << p.name << " in " << w.width() << "x" << w.height();
    }
}

} // namespace

TEST(WindowLayout, LocksFollowTheWindowSizeBothWays) {
    auto w = std::make_shared<LayoutWindow>();
    expectLayout(*w, false);

    w->setSize(600, 400);
    expectLayout(*w, true);
    w->setSize(800, 550);
    expectLayout(*w, false);

    // Not below the minimum size.
    w->setSize(500, 300);
    EXPECT_EQ(w->width(), 600);
    EXPECT_EQ(w->height(), 400);
    expectLayout(*w, true);

    // Wider than the design: only the stretching controls take the extra width.
    w->setSize(1000, 550);
    EXPECT_EQ(w->control<EditField>("searchField").width(), 657);
    EXPECT_EQ(w->control<PagePanel>("PagePanel1").width(), 800);
    EXPECT_EQ(w->control<Canvas>("prefsc").left(), 20);
    EXPECT_EQ(w->control<Canvas>("datasList").width(), 145);
    EXPECT_EQ(w->control<Canvas>("newc").left(), 73);
    EXPECT_EQ(w->control<Canvas>("spotlight_canvas").left(), 929);
}

TEST(WindowLayout, UserResizeOfTheShownWindowAppliesTheSameLocks) {
    auto w = std::make_shared<LayoutWindow>();
    w->open();
    QWidget* frame = detail::frameWidget(*w);
    QWidget* content = detail::contentWidget(*w);
    ASSERT_TRUE(frame && content);
    EXPECT_EQ(content->size(), QSize(800, 550));
    const int extra = frame->height() - content->height();  // the menu bar, if any

    frame->resize(600, 400 + extra);
    QApplication::processEvents();
    EXPECT_EQ(content->size(), QSize(600, 400));
    expectLayout(*w, true);
    // The widgets themselves sit where the controls say (the child of the placard
    // relative to it).
    EXPECT_EQ(detail::widgetOf(w->control<EditField>("searchField"))->geometry(), QRect(265, 16, 257, 24));
    EXPECT_EQ(detail::widgetOf(w->control<StaticText>("info"))->geometry(), QRect(6, 2, 388, 18));

    frame->resize(800, 550 + extra);
    QApplication::processEvents();
    expectLayout(*w, false);
    w->close();
}

TEST(WindowLayout, TheWindowManagerCannotResizePastTheLimits) {
    auto w = std::make_shared<Window>(Window::Kind::Floating);
    w->setSize(260, 412);
    w->setMinSize(260, 412);
    w->setMaxSize(260, 1000);
    w->open();
    QWidget* frame = detail::frameWidget(*w);
    frame->resize(600, 1200);
    QApplication::processEvents();
    EXPECT_EQ(frame->size(), QSize(260, 1000));
    EXPECT_EQ(w->width(), 260);
    EXPECT_EQ(w->height(), 1000);
    frame->resize(100, 100);
    QApplication::processEvents();
    EXPECT_EQ(frame->size(), QSize(260, 412));
    w->close();
}

TEST(WindowLayout, ChildrenFollowAParentMovedByCode) {
    // The splitter moves and narrows the page panel; what sits on its pages follows.
    auto w = std::make_shared<LayoutWindow>();
    auto& panel = w->control<PagePanel>("PagePanel1");
    auto& list = w->member<Canvas>("tmpField", 0);
    auto& stop = w->member<Canvas>("tabstopcanvas", 0);
    panel.setBounds({227, 111, 550, 419});
    EXPECT_EQ(show(list.bounds()), show({247, 171, 470, 298}));
    EXPECT_EQ(show(stop.bounds()), show({756, 111, 20, 20}));
    // Its new place is what the locks keep from now on.
    w->setSize(700, 450);
    EXPECT_EQ(show(panel.bounds()), show({227, 111, 450, 319}));
    EXPECT_EQ(show(list.bounds()), show({247, 171, 370, 198}));
}

// --- shared instance and closing ------------------------------------------------------

namespace {

struct OpenLog {
    int opens = 0;
    int closes = 0;
    bool existedDuringOpen = false;
    int controlOpensBeforeWindowOpen = 0;
};
OpenLog gLog;

class SharedWindow : public Window {
public:
    SharedWindow() : Window(Kind::Floating) {
        setSize(200, 100);
        auto& t = addControl<StaticText>("label", {10, 10, 100, 20});
        t.Open = [](Control&) { ++gLog.controlOpensBeforeWindowOpen; };
    }
    bool refuseClose = false;

protected:
    void Event_Open() override {
        ++gLog.opens;
        gLog.existedDuringOpen = hasInstance<SharedWindow>() && &instance<SharedWindow>() == this;
        EXPECT_EQ(gLog.controlOpensBeforeWindowOpen, gLog.opens);
    }
    bool Event_CancelClose(bool) override { return refuseClose; }
    void Event_Close() override { ++gLog.closes; }
};

} // namespace

namespace vx {
void PrintTo(const ScreenRect& r, std::ostream* out) {
    *out << r.left << "," << r.top << " " << r.width << "x" << r.height;
}
} // namespace vx

// Where a window goes so that its whole frame lies inside the work area, and how large it
// is there: one that fits is moved as little as it can be and keeps its size; one larger
// than the area is made smaller down to its smallest content plus the frame's margins,
// and one still larger keeps its title bar (its top-left) in reach.
TEST(WindowPlacement, AFrameIsMadeToFitTheWorkAreaAndMovedAsLittleAsItCanBe) {
    const ScreenRect area{0, 24, 1280, 976};     // a panel above
    const ScreenRect panels{0, 30, 1024, 530};   // a small screen with panels above and below
    const FrameLimits none{};
    const FrameLimits mainWindow{{2, 44}, {600, 400}};  // borders, title and menu bars
    const struct {
        const char* what;
        ScreenRect frame, area;
        FrameLimits limits;
        ScreenRect at;
    } cases[] = {
        {"below the bottom edge", {2, 455, 802, 594}, area, none, {2, 406, 802, 594}},
        {"off the bottom-right corner", {1020, 600, 262, 437}, area, none, {1018, 563, 262, 437}},
        {"off the left edge, under the panel", {-30, 10, 400, 300}, area, none, {0, 24, 400, 300}},
        {"inside", {100, 100, 400, 300}, area, none, {100, 100, 400, 300}},
        {"exactly the area", {0, 24, 1280, 976}, area, none, {0, 24, 1280, 976}},
        {"too tall", {2, 30, 802, 594}, panels, mainWindow, {2, 30, 802, 530}},
        {"too tall, placed low", {100, 200, 802, 594}, panels, mainWindow, {100, 30, 802, 530}},
        {"too wide", {-10, 40, 1100, 400}, panels, mainWindow, {0, 40, 1024, 400}},
        {"too wide and too tall", {500, 500, 1400, 1100}, area, mainWindow, {0, 24, 1280, 976}},
        {"too tall for its smallest content", {0, 0, 802, 594}, {0, 30, 1024, 400}, mainWindow,
         {0, 30, 802, 444}},
        {"too narrow for its smallest content", {0, 0, 802, 594}, {0, 0, 500, 600}, mainWindow,
         {0, 0, 602, 594}},
        // The margins count: a content 6 px above its smallest leaves a frame 6 px taller.
        {"its smallest content with the frame's margins", {0, 0, 802, 594}, {0, 0, 1024, 450},
         {{2, 44}, {600, 406}}, {0, 0, 802, 450}},
        {"its smallest content with larger margins", {0, 0, 802, 594}, {0, 0, 1024, 450},
         {{10, 60}, {600, 400}}, {0, 0, 802, 460}},
        {"one that cannot shrink", {1300, -50, 300, 1000}, area, {{0, 0}, {300, 1000}}, {980, 24, 300, 1000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keptInside(c.frame, c.area, c.limits), c.at) << c.what;
}

// Every window goes through that rule when it appears, wherever it was put.
TEST(WindowPlacement, AWindowAppearsWhollyInsideTheWorkArea) {
    const ScreenRect area = mainScreenWorkArea();
    auto w = std::make_shared<Window>(Window::Kind::Floating);
    w->setSize(300, 200);
    w->setPosition(area.left + area.width - 100, area.top + area.height - 50);
    w->open();
    vxtest::processEvents();
    EXPECT_EQ(w->left() + w->frameWidth(), area.left + area.width);
    EXPECT_EQ(w->top() + w->frameHeight(), area.top + area.height);
    // A later move is the user's: it stays.
    w->setPosition(area.left - 40, area.top + 10);
    vxtest::processEvents();
    EXPECT_LT(w->left(), area.left);
    w->close();
}

// A window larger than the work area appears made smaller so that its whole frame fits,
// down to its smallest size, its controls placed by their locks as after a user's resize;
// one that cannot be resized keeps its size.
TEST(WindowPlacement, AWindowLargerThanTheWorkAreaAppearsMadeSmallerToFit) {
    const ScreenRect area = mainScreenWorkArea();
    const struct {
        const char* what;
        int minWidth, minHeight;
        bool resizable;
        int width, height;  // of the content; 0: as much as the area leaves
    } cases[] = {
        {"resizable", 200, 100, true, 0, 0},
        {"wider at its smallest than the area", area.width + 100, 100, true, area.width + 100, 0},
        {"not resizable", 200, 100, false, area.width + 300, area.height + 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = std::make_shared<Window>(Window::Kind::Floating);
        w->setMinSize(c.minWidth, c.minHeight);
        w->setSize(area.width + 300, area.height + 200);
        w->setResizable(c.resizable);
        auto& corner = w->addControl<PushButton>("corner", {w->width() - 90, w->height() - 40, 80, 24},
                                                 LockRight | LockBottom);
        w->setPosition(area.left + 40, area.top + 30);
        w->open();
        vxtest::processEvents();
        if (c.width)
            EXPECT_EQ(w->width(), c.width);
        else
            EXPECT_EQ(w->frameWidth(), area.width);
        if (c.height)
            EXPECT_EQ(w->height(), c.height);
        else
            EXPECT_EQ(w->frameHeight(), area.height);
        EXPECT_EQ(w->left(), area.left);
        EXPECT_EQ(w->top(), area.top);
        EXPECT_EQ(corner.left(), w->width() - 90);
        EXPECT_EQ(corner.top(), w->height() - 40);
        w->close();
    }
}

TEST(WindowAccessor, OpensInsideTheCallAndIsBuiltAnewAfterClose) {
    gLog = {};
    EXPECT_FALSE(hasInstance<SharedWindow>());
    SharedWindow& first = instance<SharedWindow>();
    EXPECT_EQ(gLog.opens, 1);
    EXPECT_TRUE(gLog.existedDuringOpen);
    EXPECT_TRUE(first.isOpen());
    EXPECT_TRUE(first.isVisible());
    EXPECT_EQ(&instance<SharedWindow>(), &first);
    EXPECT_EQ(gLog.opens, 1);

    std::weak_ptr<SharedWindow> watch = existingInstance<SharedWindow>();
    first.refuseClose = true;
    EXPECT_EQ(first.close(), vx::CloseResult::Refused);
    EXPECT_TRUE(hasInstance<SharedWindow>());
    EXPECT_EQ(gLog.closes, 0);

    first.refuseClose = false;
    EXPECT_EQ(first.close(), vx::CloseResult::Done);
    EXPECT_EQ(gLog.closes, 1);
    EXPECT_FALSE(hasInstance<SharedWindow>());
    // The object itself goes on the next turn of the event loop.
    EXPECT_FALSE(watch.expired());
    QApplication::processEvents();
    EXPECT_TRUE(watch.expired());

    SharedWindow& second = instance<SharedWindow>();
    EXPECT_EQ(gLog.opens, 2);
    EXPECT_TRUE(second.isOpen());
    second.close();
    QApplication::processEvents();
}

TEST(WindowLifecycle, HeldWindowSurvivesCloseAndReportsIt) {
    auto w = std::make_shared<SharedWindow>();
    w->open();
    auto& label = w->control<StaticText>("label");
    // A user's close goes through the same handling.
    detail::frameWidget(*w)->close();
    QApplication::processEvents();
    EXPECT_TRUE(w->isClosed());
    EXPECT_FALSE(w->isVisible());
    // A late writer (a thread that kept the window) neither crashes nor shows anything.
    label.setText("late");
    w->close();
    EXPECT_TRUE(Window::openWindows().empty());
}

// --- a close request for a window that a modal window blocks ---------------------------

namespace {

class KindWindow : public Window {
public:
    explicit KindWindow(Kind kind) : Window(kind) { setSize(200, 100); }
};

} // namespace

// The toolkit drops the window manager's close request for a window that a modal window
// blocks; the program catches it first and refuses it with a beep, and leaves every
// other close request (or other message) to the toolkit.
TEST(WindowClose, CloseRequestForABlockedWindowIsRefusedWithABeep) {
    constexpr std::uint32_t kProtocols = 301, kDelete = 302;
    detail::BlockedCloseFilter filter(kProtocols, kDelete);
    const auto ask = [&](const Window& w, std::uint32_t what) {
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE | 0x80;  // as sent by another client
        request.format = 32;
        request.window = static_cast<xcb_window_t>(detail::frameWidget(w)->windowHandle()->winId());
        request.type = kProtocols;
        request.data.data32[0] = what;
        return filter.nativeEventFilter("xcb_generic_event_t", &request, nullptr);
    };
    auto doc = std::make_shared<KindWindow>(Window::Kind::Document);
    doc->open();
    resetBeepCount();
    EXPECT_FALSE(ask(*doc, kDelete));  // nothing blocks it: the window's own close handling decides

    auto modal = std::make_shared<KindWindow>(Window::Kind::MovableModal);
    modal->open();
    QApplication::processEvents();
    EXPECT_TRUE(ask(*doc, kDelete));
    EXPECT_TRUE(ask(*doc, kDelete));
    EXPECT_EQ(beepCount(), 2);  // every refused try beeps
    EXPECT_FALSE(ask(*doc, kDelete + 1));  // another protocol message
    EXPECT_FALSE(ask(*modal, kDelete));    // the modal window itself is not blocked
    EXPECT_FALSE(doc->isClosed());

    modal->close();
    QApplication::processEvents();
    EXPECT_FALSE(ask(*doc, kDelete));
    EXPECT_EQ(beepCount(), 2);
    doc->close();
    QApplication::processEvents();
}

// --- drops ---------------------------------------------------------------------------

namespace {

class DropWindow : public Window {
public:
    std::vector<std::pair<std::string, std::string>> got;

protected:
    void Event_DropObject(DropItems& items, int) override {
        do
            got.emplace_back(items.path(), items.fileType());
        while (items.nextItem());
    }
};

} // namespace

TEST(WindowDrop, UriListItemsArriveInOrderWithTheirTypes) {
    vxtest::TempDir dir;
    std::filesystem::create_directory(dir / "photos");
    vxtest::writeFile(dir / "old.VRX", "x");
    vxtest::writeFile(dir / "notes.txt", "x");

    auto w = std::make_shared<DropWindow>();
    for (const char* t : {"special/any", "special/folder", "special/disk", "Vaultrix database"})
        w->acceptFileDrop(t);
    w->open();

    QMimeData mime;
    mime.setData("text/uri-list", QByteArray("file://") + QByteArray((dir / "photos").c_str()) + "/\r\n" +
                                      "file://" + QByteArray((dir / "old.VRX").c_str()) + "\r\n" +
                                      "file://" + QByteArray((dir / "notes.txt").c_str()) + "\r\nfile:///\r\n");
    QWidget* content = detail::contentWidget(*w);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(content, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(content, &drop);

    using P = std::pair<std::string, std::string>;
    std::vector<P> want = {P{(dir / "photos").string(), "special/folder"},
                           P{(dir / "old.VRX").string(), "Vaultrix database"},
                           P{(dir / "notes.txt").string(), "special/any"}, P{"/", "special/disk"}};
    EXPECT_EQ(w->got, want);
    w->close();
}

TEST(WindowDrop, ItemsOfTypesNotAcceptedAreLeftOut) {
    vxtest::TempDir dir;
    std::filesystem::create_directory(dir / "photos");
    vxtest::writeFile(dir / "a.vrx", "x");
    auto w = std::make_shared<DropWindow>();
    w->acceptFileDrop("Vaultrix database");
    EXPECT_FALSE(w->dropFiles({(dir / "photos").string()}));
    EXPECT_TRUE(w->dropFiles({(dir / "photos").string(), (dir / "a.vrx").string(), (dir / "gone.vrx").string()}));
    ASSERT_EQ(w->got.size(), 1u);
    EXPECT_EQ(w->got[0].first, (dir / "a.vrx").string());
}

// --- window events ----------------------------------------------------------------

namespace {

class EventWindow : public Window {
public:
    EventWindow() { setSize(300, 200); }
    std::vector<std::string> log;
    bool takePress = true;

protected:
    void Event_Activate() override { log.push_back("activate"); }
    void Event_Deactivate() override { log.push_back("deactivate"); }
    bool Event_MouseDown(int x, int y) override {
        log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
        return takePress;
    }
    void Event_MouseDrag(int x, int) override { log.push_back("drag " + std::to_string(x)); }
    void Event_MouseMove(int x, int) override { log.push_back("move " + std::to_string(x)); }
    void Event_MouseUp(int, int) override { log.push_back("up"); }
};

void send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons held) {
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(WindowEvents, ActivationAndBackgroundMouse) {
    auto a = std::make_shared<EventWindow>();
    auto b = std::make_shared<EventWindow>();
    a->open();
    b->open();
    QApplication::setActiveWindow(detail::frameWidget(*a));
    a->log.clear();
    QApplication::setActiveWindow(detail::frameWidget(*b));
    EXPECT_EQ(a->log, std::vector<std::string>{"deactivate"});
    EXPECT_EQ(b->log.back(), "activate");

    // A press that asks for drags gets them until the release; one that does not,
    // gets plain moves. Presses on a control do not reach the window.
    auto& label = a->addControl<StaticText>("label", {200, 150, 80, 20}, LockNone, "text");
    QWidget* content = detail::contentWidget(*a);
    a->log.clear();
    send(content, QEvent::MouseButtonPress, {170, 40}, Qt::LeftButton);
    send(content, QEvent::MouseMove, {180, 40}, Qt::LeftButton);
    send(content, QEvent::MouseButtonRelease, {180, 40}, Qt::NoButton);
    a->takePress = false;
    send(content, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    send(content, QEvent::MouseMove, {12, 10}, Qt::LeftButton);
    send(detail::widgetOf(label), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    EXPECT_EQ(a->log, (std::vector<std::string>{"down 170,40", "drag 180", "up", "down 10,10", "move 12"}));
    a->close();
    b->close();
}
