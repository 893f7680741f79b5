// Timers fired from the event loop, the one key-code table, and the asynchronous key
// state tracked from the application's input events.
#include "platform/Keyboard_p.h"
#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QWidget>

#include <memory>

// Qt's own entry for a key typed on a window (the platform's path). Exported by QtGui
// for test drivers.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace {

using vx::Timer;
namespace Keyboard = vx::Keyboard;

// Runs the event loop in slices of up to 5 ms for at least the given time, so that timers and
// posted events are delivered. Tests use it to show that nothing more happens within that time.
void spin(int milliseconds) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Spins until `done` or a generous limit.
template <class P> bool spinUntil(P done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Checks done once more after the loop, so the result is true only when the condition holds,
    // not merely because 5000 ms passed.
    return done();
}

TEST(Timer, SingleShotFiresOnceAndTurnsItselfOffBeforeItsAction) {
    Timer timer;
    int fired = 0;
    // Starts at Single, so the later check proves the Action saw Off rather than an untouched
    // value.
    Timer::Mode modeSeen = Timer::Mode::Single;
    timer.Action = [&] {
        ++fired;
        modeSeen = timer.mode();
    };
    timer.setPeriod(10);
    EXPECT_FALSE(timer.active());  // built off
    timer.setMode(Timer::Mode::Single);
    ASSERT_TRUE(spinUntil([&] { return fired == 1; }));
    // With a 10 ms period, waiting 50 ms would let a repeating timer fire several more times.
    spin(50);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(modeSeen, Timer::Mode::Off);
    EXPECT_EQ(timer.mode(), Timer::Mode::Off);

    // The Action may arm it again (the lister's next-item timer does).
    timer.Action = [&] {
        // Re-arms while fired is under 4. Starting from 1, the firings that bring it to 2 and 3
        // re-arm, and the one that brings it to 4 does not, so exactly three more firings happen.
        if (++fired < 4)
            timer.setMode(Timer::Mode::Single);
    };
    timer.setMode(Timer::Mode::Single);
    ASSERT_TRUE(spinUntil([&] { return fired == 4; }));
}

TEST(Timer, RepeatingFiresUntilTurnedOffAndADisabledTimerWaits) {
    Timer timer;
    int fired = 0;
    timer.Action = [&] { ++fired; };
    timer.setPeriod(5);
    timer.setMode(Timer::Mode::Multiple);
    ASSERT_TRUE(spinUntil([&] { return fired >= 3; }));
    timer.setMode(Timer::Mode::Off);
    // A snapshot taken right after turning the timer off; any later firing would change fired.
    const int stopped = fired;
    spin(40);
    EXPECT_EQ(fired, stopped);

    fired = 0;
    // A disabled timer keeps its Single mode but does not fire. Enabling it afterwards lets that
    // one pending shot run.
    timer.setEnabled(false);
    timer.setMode(Timer::Mode::Single);
    spin(40);
    EXPECT_EQ(fired, 0);
    timer.setEnabled(true);
    ASSERT_TRUE(spinUntil([&] { return fired == 1; }));
}

TEST(Timer, ATimerDestroyedByItsOwnActionNeverFiresAgain) {
    auto timer = std::make_unique<Timer>();
    int fired = 0;
    timer->Action = [&] {
        ++fired;
        // Destroys the timer from inside its own Action. With a 1 ms repeating period, the 30 ms
        // wait shows it neither crashes nor fires again.
        timer.reset();
    };
    timer->setPeriod(1);
    timer->setMode(Timer::Mode::Multiple);
    ASSERT_TRUE(spinUntil([&] { return fired == 1; }));
    spin(30);
    EXPECT_EQ(fired, 1);
}

TEST(KeyCodes, QtKeysMapToTheVirtualCodesTheProgramNames) {
    struct Case {
        int qtKey;
        bool keypad;
        int code;
    };
    // The table covers several cases. The keypad flag splits Key_1 into 18 and 83, while Enter
    // gives 76 either way. Backspace and Delete share 51; Alt, Meta and Super_L share 58. Key_A
    // maps to 0, and a key with no entry gives -1.
    const Case cases[] = {
        {Qt::Key_Return, false, 36},   {Qt::Key_Enter, true, 76},    {Qt::Key_Enter, false, 76},
        {Qt::Key_Backspace, false, 51}, {Qt::Key_Delete, false, 51},  {Qt::Key_Escape, false, 53},
        {Qt::Key_Alt, false, 58},      {Qt::Key_Meta, false, 58},     {Qt::Key_Super_L, false, 58},
        {Qt::Key_Control, false, 59},  {Qt::Key_Shift, false, 56},    {Qt::Key_A, false, 0},
        {Qt::Key_1, false, 18},        {Qt::Key_1, true, 83},         {Qt::Key_Tab, false, 48},
        {Qt::Key_Up, false, 126},      {Qt::Key_Launch0, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vx::macKeyCode(c.qtKey, c.keypad), c.code) << "Qt key " << std::hex << c.qtKey;
}

class KeyStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installs the key-state tracking before any input arrives. The widget is shown and events
        // processed so that it has the window handle the key helper needs.
        vx::detail::ensureKeyboardTracker();
        widget_.resize(100, 100);
        widget_.show();
        QApplication::processEvents();
    }
    // Releases keys held by code, so they do not carry over into the next test.
    void TearDown() override { Keyboard::clearSimulatedKeys(); }
    void key(QEvent::Type type, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Feeds the key through Qt's window-level entry, the path a real keystroke takes, so the
        // application-wide tracker sees it.
        qt_handleKeyEvent(widget_.windowHandle(), type, k, mods);
    }
    void press(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { key(QEvent::KeyPress, k, mods); }
    void release(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { key(QEvent::KeyRelease, k, mods); }
    QWidget widget_;
};

TEST_F(KeyStateTest, KeysAreDownBetweenPressAndRelease) {
    press(Qt::Key_Return);
    EXPECT_TRUE(Keyboard::AsyncKeyDown(Keyboard::kReturn));
    release(Qt::Key_Return);
    EXPECT_FALSE(Keyboard::AsyncKeyDown(Keyboard::kReturn));

    // With the keypad modifier, Enter sets the keypad code and not Return.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(Keyboard::AsyncKeyDown(Keyboard::kKeypadEnter));
    EXPECT_FALSE(Keyboard::AsyncKeyDown(Keyboard::kReturn));
    release(Qt::Key_Enter, Qt::KeypadModifier);

    // Control with Backspace is the program's Control+Delete.
    press(Qt::Key_Control);
    press(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(Keyboard::ControlKey());
    EXPECT_TRUE(Keyboard::AsyncKeyDown(Keyboard::kDelete));
    release(Qt::Key_Backspace, Qt::ControlModifier);
    release(Qt::Key_Control);
    // The test waits 10 ms after the releases before expecting Control and Delete to be up.
    spin(10);
    EXPECT_FALSE(Keyboard::ControlKey());
    EXPECT_FALSE(Keyboard::AsyncKeyDown(Keyboard::kDelete));
}

TEST_F(KeyStateTest, AltAndMetaAreBothOption) {
    for (Qt::Key key : {Qt::Key_Alt, Qt::Key_Meta}) {
        press(key);
        EXPECT_TRUE(Keyboard::OptionKey()) << key;
        release(key);
        spin(10);
        EXPECT_FALSE(Keyboard::OptionKey()) << key;
    }
}

// A double-click made with Alt held: the handler sees Option.
class ClickProbe : public QWidget {
public:
    bool optionSeen = false;

protected:
    // Reads Option while the event is being handled, so the event's own modifiers decide the
    // result.
    void mouseDoubleClickEvent(QMouseEvent*) override { optionSeen = Keyboard::OptionKey(); }
};

TEST_F(KeyStateTest, TheModifiersOfTheEventBeingHandledCount) {
    ClickProbe probe;
    probe.resize(50, 50);
    probe.show();
    auto doubleClick = [&](Qt::KeyboardModifiers mods) {
        const QPointF at(10, 10);
        QMouseEvent e(QEvent::MouseButtonDblClick, at, probe.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, mods);
        QApplication::sendEvent(&probe, &e);
    };
    doubleClick(Qt::AltModifier);
    EXPECT_TRUE(probe.optionSeen);
    spin(10);
    EXPECT_FALSE(Keyboard::OptionKey());  // they do not outlive the event
    doubleClick(Qt::NoModifier);
    EXPECT_FALSE(probe.optionSeen);
}

TEST_F(KeyStateTest, LosingTheFocusReleasesEveryKey) {
    press(Qt::Key_Escape);
    ASSERT_TRUE(Keyboard::AsyncKeyDown(Keyboard::kEscape));
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    // Marking the application inactive must clear every key held, with no release event for them.
    QCoreApplication::sendEvent(qApp, &inactive);
    EXPECT_FALSE(Keyboard::AsyncKeyDown(Keyboard::kEscape));
    // Sent afterwards so that no press is left pending for later tests.
    release(Qt::Key_Escape);  // the release that went elsewhere
}

// A modal dialog opened by a key press (Ctrl+O) or closed by one (Return) takes the input
// away from the window that had it; Qt then drops that window's key releases.
TEST_F(KeyStateTest, AKeyWhoseReleaseAModalWindowSwallowedIsNotHeldForEver) {
    QDialog dialog;
    dialog.resize(50, 50);
    dialog.setWindowModality(Qt::ApplicationModal);
    press(Qt::Key_Return);
    dialog.show();
    spin(10);
    release(Qt::Key_Return);  // blocked: never reaches the application
    dialog.accept();
    spin(10);
    // After the dialog closes, Return must read as up, even though its release never reached the
    // application.
    EXPECT_FALSE(Keyboard::AsyncKeyDown(Keyboard::kReturn));
}

TEST_F(KeyStateTest, TestsCanHoldKeysByCode) {
    Keyboard::simulateKey(Keyboard::kOption, true);
    Keyboard::simulateKey(Keyboard::kDelete, true);
    EXPECT_TRUE(Keyboard::OptionKey());
    // The raw code 51 answers for kDelete, the code that Backspace and Delete map to in the key
    // table.
    EXPECT_TRUE(Keyboard::AsyncKeyDown(51));
    Keyboard::simulateKey(Keyboard::kOption, false);
    EXPECT_FALSE(Keyboard::OptionKey());
    // Releases every key still held by code, here the Delete held above.
    Keyboard::clearSimulatedKeys();
    EXPECT_FALSE(Keyboard::AsyncKeyDown(51));
}

} // namespace
