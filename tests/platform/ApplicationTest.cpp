// The application object: start-up order, open-document requests from the command line
// and from a second start, the one close path, the unhandled-exception route, and the
// localised-text lookup.
#include "platform/Application_p.h"
#include "platform/FileItem.h"
#include "platform/HelperThread.h"
#include "platform/Localized.h"
#include "platform/Menu.h"
#include "platform/SingleInstance_p.h"
#include "platform/Thread.h"
#include "platform/Timer.h"
#include "platform/Window.h"
#include "support/TestSupport.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Records the application events in order; the test sets what each one does.
class RecordingApp : public vx::Application {
public:
    std::vector<std::string> log;
    std::function<void()> onOpen;
    std::function<void(const std::string&)> onDocument;
    std::function<void()> onReopen;
    std::function<bool()> refuseClose = [] { return false; };
    std::function<void()> onClose;
    std::function<bool(std::exception_ptr)> onUnhandled = [](std::exception_ptr) { return true; };
    int openLoopLevel = -1;

protected:
    void Event_Open() override {
        log.push_back("open");
        openLoopLevel = QThread::currentThread()->loopLevel();
        if (onOpen)
            onOpen();
    }
    void Event_Reopen() override {
        log.push_back("reopen");
        if (onReopen)
            onReopen();
    }
    void Event_OpenDocument(const vx::FileItem& item) override {
        log.push_back("doc " + item.NativePath());
        if (onDocument)
            onDocument(item.NativePath());
    }
    bool Event_CancelClose() override {
        log.push_back("cancelclose");
        return refuseClose();
    }
    void Event_Close() override {
        log.push_back("close");
        if (onClose)
            onClose();
    }
    bool Event_UnhandledException(std::exception_ptr e) override {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            log.push_back(std::string("unhandled ") + ex.what());
        }
        return onUnhandled(e);
    }
};

// Each test gets its own instance socket in its own folder, and a guard timer so that
// a broken close path fails the test instead of hanging it.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        socket_ = (dir_ / "instance").string();
        vx::detail::setInstanceName(QString::fromStdString(socket_));
    }
    void TearDown() override { vx::detail::setInstanceName({}); }

    int run(RecordingApp& app, std::vector<std::string> args) {
        args.insert(args.begin(), "vaultrix");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(10000);
        return app.run(static_cast<int>(args.size()), argv.data());
    }

    vxtest::TempDir dir_;
    std::string socket_;
};

TEST_F(ApplicationTest, OpenComesOnceInsideTheLoopThenOneDocumentPerArgument) {
    RecordingApp app;
    const std::string cwd = std::filesystem::current_path().string();
    app.onDocument = [&](const std::string&) {
        if (app.log.size() == 3)
            app.quit(3);
    };
    const int status = run(app, {"/data/disks/Photos.vrx", "some folder/../backup"});

    EXPECT_EQ(status, 3);
    const std::vector<std::string> expected = {"open", "doc /data/disks/Photos.vrx", "doc " + cwd + "/backup",
                                               "cancelclose", "close"};
    EXPECT_EQ(app.log, expected);
    EXPECT_GE(app.openLoopLevel, 1);  // raised by the running event loop, not before it
    EXPECT_TRUE(app.opened());
    EXPECT_TRUE(app.closing());
}

TEST_F(ApplicationTest, QuitInsideOpenRaisesNoDocuments) {
    RecordingApp app;
    app.onOpen = [&] { app.quit(0); };
    EXPECT_EQ(run(app, {"/a", "/b"}), 0);
    const std::vector<std::string> expected = {"open", "cancelclose", "close"};
    EXPECT_EQ(app.log, expected);
}

TEST_F(ApplicationTest, ALaterStartHandsItsPathsToTheRunningInstance) {
    RecordingApp app;
    app.onOpen = [&] {
        // The socket is this user's alone.
        struct stat st {};
        ASSERT_EQ(::stat(socket_.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
        // What a second start does with its arguments, in-process.
        EXPECT_TRUE(vx::sendToRunningInstance({"/media/disk one", "/tmp/x/../y.vrx"}));
    };
    app.onDocument = [&](const std::string&) {
        if (app.log.size() == 3)
            app.quit(0);
    };
    EXPECT_EQ(run(app, {}), 0);
    ASSERT_GE(app.log.size(), 3u);
    EXPECT_EQ(app.log[1], "doc /media/disk one");
    EXPECT_EQ(app.log[2], "doc /tmp/y.vrx");
    // The socket goes with the instance.
    EXPECT_FALSE(std::filesystem::exists(socket_));
    EXPECT_FALSE(vx::sendToRunningInstance({"/a"}));
}

TEST_F(ApplicationTest, ALaterStartWithoutArgumentsReachesTheRunningInstanceAsAReopen) {
    RecordingApp app;
    app.onOpen = [&] {
        EXPECT_TRUE(vx::sendToRunningInstance({"/first"}));
        EXPECT_TRUE(vx::sendToRunningInstance({}));  // what a start without arguments sends
    };
    app.onReopen = [&] { app.quit(0); };
    EXPECT_EQ(run(app, {}), 0);
    const std::vector<std::string> expected = {"open", "doc /first", "reopen", "cancelclose", "close"};
    EXPECT_EQ(app.log, expected);
}

TEST_F(ApplicationTest, SecondStartWithoutArgumentsStillReachesTheRunningInstance) {
    int handOvers = 0;
    QList<QByteArray> received{"x"};
    vx::detail::InstanceServer running([&](const QList<QByteArray>& paths) {
        ++handOvers;
        received = paths;
    });
    ASSERT_TRUE(running.listen(QString::fromStdString(socket_)));
    RecordingApp second;
    EXPECT_EQ(run(second, {}), 0);
    EXPECT_TRUE(second.log.empty());
    for (int i = 0; i < 100 && handOvers == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(handOvers, 1);
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(ApplicationTest, SecondStartHandsOverAndLeavesWithoutOpening) {
    QList<QByteArray> received;
    vx::detail::InstanceServer running([&](const QList<QByteArray>& paths) { received = paths; });
    ASSERT_TRUE(running.listen(QString::fromStdString(socket_)));

    RecordingApp second;
    EXPECT_EQ(run(second, {"/srv/catalogues/a.vrx", "/home"}), 0);
    EXPECT_TRUE(second.log.empty());  // no Open, no close events

    for (int i = 0; i < 100 && received.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], QByteArray("/srv/catalogues/a.vrx"));
    EXPECT_EQ(received[1], QByteArray("/home"));
}

TEST_F(ApplicationTest, AStaleSocketDoesNotStopTheStart) {
    {
        // A socket file left behind by an instance that died: bound, never unlinked.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
        ASSERT_TRUE(std::filesystem::exists(socket_));
    }
    RecordingApp app;
    app.onOpen = [&] { app.quit(0); };
    EXPECT_EQ(run(app, {}), 0);
    EXPECT_EQ(app.log.front(), "open");
}

TEST_F(ApplicationTest, CloseCanBeRefusedByQuitAndByTerminationSignal) {
    RecordingApp app;
    bool refusing = true;
    app.refuseClose = [&] { return refusing; };
    app.onClose = [&] { app.quit(7); };  // a close handler that asks to quit itself
    bool stillRunning = false;
    app.onOpen = [&] {
        EXPECT_EQ(app.quit(0), vx::CloseResult::Refused);
        EXPECT_FALSE(app.closing());
        ::raise(SIGTERM);  // arrives through the event loop
        QTimer::singleShot(100, [&] {
            stillRunning = true;
            refusing = false;
            ::raise(SIGTERM);
        });
    };
    EXPECT_EQ(run(app, {}), 7);
    EXPECT_TRUE(stillRunning);
    const std::vector<std::string> expected = {"open", "cancelclose", "cancelclose", "cancelclose", "close"};
    EXPECT_EQ(app.log, expected);
}

class ProbeWindow : public vx::Window {
public:
    explicit ProbeWindow(std::vector<std::string>& log) : log_(log) {}
    bool refuse = false;

protected:
    bool Event_CancelClose(bool appQuitting) override {
        log_.push_back(appQuitting ? "window cancelclose quitting" : "window cancelclose");
        return refuse;
    }

private:
    std::vector<std::string>& log_;
};

TEST_F(ApplicationTest, QuittingClosesTheOpenWindowsAndOneMayRefuse) {
    RecordingApp app;
    std::shared_ptr<ProbeWindow> window;
    app.onOpen = [&] {
        window = std::make_shared<ProbeWindow>(app.log);
        window->open();
        window->refuse = true;  // its job still runs
        EXPECT_EQ(app.quit(0), vx::CloseResult::Refused);
        EXPECT_FALSE(window->isClosed());
        window->refuse = false;
        EXPECT_EQ(app.quit(0), vx::CloseResult::Done);
    };
    EXPECT_EQ(run(app, {}), 0);
    EXPECT_TRUE(window->isClosed());
    const std::vector<std::string> expected = {"open",        "cancelclose", "window cancelclose quitting",
                                               "cancelclose", "window cancelclose quitting", "close"};
    EXPECT_EQ(app.log, expected);
}

// While a handler runs turns of the event loop of its own (a list's sort, a housekeeping
// pause, a message box), nothing closes or frees what its frames may use, and nothing a
// later start hands over is raised under it: each waits until the handler has returned.
// A termination marks the program as ending at once (so that dialogs and jobs stop).
TEST_F(ApplicationTest, WhatAHandlerRunningTheLoopWouldMeetWaitsUntilItHasReturned) {
    struct Case {
        const char* name;
        std::function<void(RecordingApp&, ProbeWindow&)> ask;  // under the handler
        std::function<void(RecordingApp&)> after;               // once it has returned
        int status;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"quit", [](RecordingApp& a, ProbeWindow&) {
             EXPECT_EQ(a.quit(4), vx::CloseResult::Later);
             EXPECT_EQ(a.quit(5), vx::CloseResult::Later);
         }, {}, 5,
         {"open", "held", "cancelclose", "window cancelclose quitting", "close"}},
        {"endNow", [](RecordingApp& a, ProbeWindow&) { a.endNow(5); }, {}, 5, {"open", "held", "close"}},
        {"window's close", [](RecordingApp&, ProbeWindow& w) { EXPECT_EQ(w.close(), vx::CloseResult::Later); },
         [](RecordingApp& a) { a.quit(5); }, 5,
         {"open", "held", "window cancelclose", "cancelclose", "close"}},
        {"termination", [](RecordingApp& a, ProbeWindow&) { a.terminate(); }, {}, 0,
         {"open", "held", "cancelclose", "window cancelclose quitting", "close"}},
        {"later start", [](RecordingApp&, ProbeWindow&) { EXPECT_TRUE(vx::sendToRunningInstance({"/later"})); }, {},
         5, {"open", "held", "doc /later", "cancelclose", "window cancelclose quitting", "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingApp app;
        std::weak_ptr<ProbeWindow> window;
        bool terminatingUnderIt = false, windowGoneUnderIt = false;
        app.onDocument = [&](const std::string&) { app.quit(5); };
        app.onOpen = [&] {
            auto w = std::make_shared<ProbeWindow>(app.log);
            w->open();
            window = w;
            QTimer::singleShot(0, [&] {
                {
                    const vx::detail::CloseHold hold;
                    c.ask(app, *window.lock());
                    QEventLoop loop;  // timers, sockets and posted events, as under a message box
                    QTimer::singleShot(200, &loop, &QEventLoop::quit);
                    loop.exec();
                    terminatingUnderIt = app.terminating();
                    windowGoneUnderIt = window.expired();
                    app.log.push_back("held");
                }
                if (c.after)
                    QTimer::singleShot(0, [&] { c.after(app); });
            });
        };
        EXPECT_EQ(run(app, {}), c.status);
        EXPECT_EQ(app.log, c.log);
        EXPECT_EQ(terminatingUnderIt, std::string(c.name) == "termination");
        EXPECT_FALSE(windowGoneUnderIt);
        if (const auto w = window.lock())  // endNow leaves it open
            w->close();
    }
}

// Whether the program is ending is asked on plain threads too (a housekeeping wait asks
// it inside a connection's open, on the deletion's and the index's threads) while the GUI
// thread sets it: the thread-checked build tells a race where the answer is not atomic.
TEST_F(ApplicationTest, WhetherTheProgramIsEndingIsReadOnAnyThread) {
    RecordingApp app;
    std::atomic<bool> stop{false}, seen{false};
    std::thread asker([&] {
        while (!stop)
            if (app.terminating())
                seen = true;
    });
    app.onOpen = [&] { app.terminate(); };
    EXPECT_EQ(run(app, {}), 0);
    stop = true;
    asker.join();
    EXPECT_TRUE(app.terminating());
}

// The toolkit starts threads of its own after the start-up check (the desktop bus's, when
// the first window's menu bar first uses it; a file dialog's reader) and, when the system
// refuses one, only logs it. While the program starts, a caller that handed such a thread
// work waits for ever for the answer, with no window and deaf to SIGTERM: the refusal
// ends the program instead, with a message and status 1. Once the first window has
// opened, a refusal is logged and the program goes on. Each case runs in a process of its
// own, whose user may then start no more threads.
TEST_F(ApplicationTest, AToolkitThreadRefusedEndsTheProgramOnlyWhileItStarts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A limit on the user's processes, as prlimit --nproc sets it.
    const auto noMoreThreads = [] {
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            std::_Exit(3);
        struct rlimit none {};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0)
            std::_Exit(4);
    };
    EXPECT_EXIT(
        {
            ::alarm(10);  // what would wait for ever ends the test instead
            RecordingApp app;
            app.onOpen = [&] {
                noMoreThreads();
                // What the toolkit does with the bus's thread: start it, hand it work and
                // wait for the answer.
                QThread thread;
                QObject worker;
                thread.start();
                worker.moveToThread(&thread);
                QMetaObject::invokeMethod(&worker, [] {}, Qt::BlockingQueuedConnection);
                std::_Exit(0);
            };
            run(app, {});
            std::_Exit(2);
        },
        testing::ExitedWithCode(1),
        "QThread::start: Thread creation error.*vaultrix: cannot start: a thread the toolkit needs could not be started");
    EXPECT_EXIT(
        {
            ::alarm(10);
            RecordingApp app;
            std::shared_ptr<ProbeWindow> window;
            app.onOpen = [&] {
                window = std::make_shared<ProbeWindow>(app.log);
                window->open();
                QTimer::singleShot(0, [&] {
                    noMoreThreads();
                    QThread thread;  // as a file dialog starts its reader
                    thread.start();
                    if (thread.isRunning())
                        std::_Exit(5);
                    QTimer::singleShot(50, [&] { app.quit(7); });
                });
            };
            const int status = run(app, {});
            std::fprintf(stderr, "ended with %d\n", status);
            std::_Exit(status == 7 && window->isClosed() ? 0 : 6);
        },
        testing::ExitedWithCode(0), "QThread::start: Thread creation error.*going on.*ended with 7");
}

// A job that never ends on its own (a deletion that cannot be stopped, say) is still
// unwound before run() returns, whether the loop ended by the close path or by endNow:
// no fiber is left to be torn down with the objects it uses.
TEST_F(ApplicationTest, ThreadsStillRunningAreUnwoundBeforeRunReturns) {
    for (const bool endNow : {false, true}) {
        SCOPED_TRACE(endNow ? "endNow" : "quit");
        RecordingApp app;
        struct Guard {
            bool* flag;
            ~Guard() { *flag = true; }
        };
        bool unwound = false, unwoundInLoop = false;
        app.onOpen = [&] {
            vxtest::startThread([&] {
                Guard g{&unwound};
                for (;;)
                    vx::CooperativeYield();
            });
            QTimer::singleShot(20, [&] { endNow ? app.endNow(0) : (void)app.quit(0); });
        };
        app.onClose = [&] { unwoundInLoop = unwound; };
        EXPECT_EQ(run(app, {}), 0);
        EXPECT_FALSE(unwoundInLoop);  // it was still running when the close came
        EXPECT_TRUE(unwound);
        EXPECT_EQ(vx::liveThreadCount(), 0);
    }
}

class ThrowingThread : public vx::Thread {
protected:
    void Event_Run() override { throw std::runtime_error("in thread"); }
};

TEST_F(ApplicationTest, ExceptionsFromEventsTimersMenusAndThreadsReachTheApplication) {
    RecordingApp app;
    vx::Timer timer;
    timer.setPeriod(1);
    timer.Action = [] { throw std::runtime_error("in timer"); };
    vx::MenuBar::define({{{"FileMenu", "File"}, {{"Boom", "Boom"}}}});
    vx::MenuBar::bind("Boom", [] { throw std::runtime_error("in menu"); });
    std::shared_ptr<ThrowingThread> thread;
    app.onDocument = [&](const std::string&) {
        timer.setMode(vx::Timer::Mode::Single);
        vx::MenuBar::choose("Boom");
        thread = std::make_shared<ThrowingThread>();
        thread->Run();
        throw std::runtime_error("in document");
    };
    app.onUnhandled = [&](std::exception_ptr) {
        if (app.log.size() >= 6)
            QTimer::singleShot(0, [&] { app.quit(0); });
        return true;  // handled: the program goes on
    };
    EXPECT_EQ(run(app, {"/one"}), 0);
    vx::MenuBar::bind("Boom", {});
    ASSERT_GE(app.log.size(), 6u);
    EXPECT_EQ(app.log[2], "unhandled in menu");
    EXPECT_EQ(app.log[3], "unhandled in document");
    std::vector<std::string> later(app.log.begin() + 4, app.log.begin() + 6);
    std::sort(later.begin(), later.end());
    EXPECT_EQ(later, (std::vector<std::string>{"unhandled in thread", "unhandled in timer"}));
}

TEST_F(ApplicationTest, AnUnhandledExceptionNotHandledEndsTheLoop) {
    RecordingApp app;
    app.onUnhandled = [](std::exception_ptr) { return false; };
    app.onOpen = [] { throw std::bad_alloc(); };
    EXPECT_EQ(run(app, {"/never"}), 1);
    EXPECT_EQ(app.log.front(), "open");
    EXPECT_EQ(app.log.back(), "unhandled std::bad_alloc");
}

TEST(Localized, LanguageFileOverridesDefaultsAndKeepsPlaceholders) {
    vxtest::TempDir dir;
    const auto file = dir / "de.txt";
    vxtest::writeFile(file,
                      "# comment\r\n"
                      "app.menu0_file = Ablage\r\n"
                      "gfs.txt_found=XXXXVTXXXX Objekte gefunden\n"
                      "msg.two = first\\rsecond\\\\\n"
                      "app.empty =\n"
                      "broken line without equals\n");
    vx::setLanguageFile(file.string());
    EXPECT_EQ(vx::languageFile(), file.string());
    EXPECT_EQ(vx::localized("app.menu0_file", "File"), "Ablage");
    EXPECT_EQ(vx::localized("gfs.txt_found", "Found XXXXVTXXXX items"), "XXXXVTXXXX Objekte gefunden");
    EXPECT_EQ(vx::localized("msg.two", "x"), "first\rsecond\\");
    EXPECT_EQ(vx::localized("app.empty", "Empty"), "Empty");
    EXPECT_EQ(vx::localized("app.menu0_edit", "Edit"), "Edit");

    vx::setLanguageFile((dir / "missing.txt").string());
    EXPECT_EQ(vx::localized("app.menu0_file", "File"), "File");
    vx::setLanguageFile("");
}

TEST(Localized, UserLanguageFolderIsSearchedForTheLocale) {
    // The test program points XDG_DATA_HOME at its own folder.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    ASSERT_FALSE(dataHome.isEmpty());
    const std::filesystem::path lang = std::filesystem::path(dataHome.toStdString()) / "Vaultrix" / "lang";
    std::filesystem::create_directories(lang);
    const std::string locale = QLocale::system().name().toStdString();
    vxtest::writeFile(lang / (locale + ".txt"), "app.kFileQuit = Q&uit now\n");
    vx::setLanguageFile("");
    EXPECT_EQ(vx::localized("app.kFileQuit", "&Quit"), "Q&uit now");
    std::filesystem::remove_all(lang);
    vx::setLanguageFile("");
    EXPECT_EQ(vx::localized("app.kFileQuit", "&Quit"), "&Quit");
}

// The painting that large widgets and pictures need (antialiased fills, many cosmetic
// lines, a picture converted as it is drawn, a conversion and a smooth scaling of a large
// picture): the toolkit splits each of them over a shared thread pool, and the program
// decides where that work runs. Once the pool is kept to its one thread, none of them may
// start another: at a thread limit that start would fail and the painting would wait for
// ever. In a thread-checked build the pool's work runs on the thread that paints
// (SanitizerOptions.cpp), so no painting starts a thread at all. A toolkit that moved its
// painting to another pool, or into its pool another way, would start threads here, so
// this fails instead of letting the program (or the checker) lose track of it. The same
// painting with the pool as the toolkit leaves it starts threads in an ordinary build: so
// the painting here is what the toolkit splits. Each case runs in a process of its own,
// whose pool has not been used yet.
TEST(Painting, RunsOnlyOnTheThreadsTheProgramGivesIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#if defined(VX_SANITIZE_THREAD)
    constexpr bool runsWhereItIsAsked = true;
#else
    constexpr bool runsWhereItIsAsked = false;
#endif
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "the pool kept to one thread" : "the pool as the toolkit leaves it");
        EXPECT_EXIT(
            {
                if (kept && !vx::detail::keepPaintingOnOneThread())
                    std::_Exit(2);
                const int before = vxtest::processThreads();
                QImage target(1600, 1200, QImage::Format_ARGB32_Premultiplied);
                target.fill(Qt::white);
                QImage picture(1600, 1200, QImage::Format_RGB888);
                picture.fill(QColor(20, 120, 200));
                for (int round = 0; round < 3; ++round) {
                    QPainter p(&target);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setBrush(QColor(200, 30, 30, 128));
                    p.drawEllipse(QRectF(10, 10, 1500, 1100));
                    p.setRenderHint(QPainter::Antialiasing, false);
                    p.setPen(QPen(Qt::black, 0));
                    for (int y = 0; y < 1200; y += 3)
                        p.drawLine(0, y, 1599, 1199 - y);
                    p.setOpacity(0.5);
                    p.drawImage(0, 0, picture);
                    p.end();
                    const QImage converted = picture.convertToFormat(QImage::Format_ARGB32);
                    if (converted.pixel(800, 600) != qRgb(20, 120, 200))
                        std::_Exit(3);
                    const QImage scaled = picture.scaled(2000, 1500, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                    if (scaled.pixel(1000, 750) != qRgb(20, 120, 200))
                        std::_Exit(4);
                }
                std::fprintf(stderr, "painting started %d threads\n", vxtest::processThreads() - before);
                std::_Exit(0);
            },
            testing::ExitedWithCode(0),
            kept || runsWhereItIsAsked ? "painting started 0 threads" : "painting started [1-9][0-9]* threads");
    }
}

// At a limit on the user's threads the toolkit's start would wait for ever for a thread
// that was refused, so the start-up check must hold as many threads at once as the
// toolkit keeps: with room for fewer beside those already running, it says no (and logs
// why); with room for them all, yes. A start that fails for lack of memory says no as a
// refusal does, and lets go of those already started (they held their place waiting for
// the last start). Each case runs in a process of its own, so no thread of another test
// comes or goes meanwhile.
TEST(StartUp, TheToolkitsThreadsAreCheckedAllAtOnceBeforeItStarts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Failure {
        const char* what;
        void (*fail)();
        const char* logged;
    };
    for (const Failure& f : {Failure{"refused", vxtest::refuseThreadStart, "thread start"},
                             Failure{"no memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"}})
        for (const int room : {0, 1, vx::detail::kToolkitThreads - 1, vx::detail::kToolkitThreads, 64}) {
            SCOPED_TRACE(std::string(f.what) + ", room for " + std::to_string(room));
            const bool enough = room >= vx::detail::kToolkitThreads;
            EXPECT_EXIT(
                {
                    // A runtime may start a thread of its own beside the program's first one
                    // (the thread checker does): one started and ended first puts it in `base`.
                    std::thread([] {}).join();
                    const int base = vxtest::processThreads();
                    vxtest::ThreadStartCheck limit([&] {
                        if (vxtest::processThreads() >= base + room)
                            f.fail();
                    });
                    const bool can = vx::detail::toolkitThreadsCanStart();
                    std::fprintf(stderr, "checked\n");
                    std::_Exit(can ? 0 : 1);
                },
                testing::ExitedWithCode(enough ? 0 : 1),
                enough ? std::string("checked") : std::string("vx-start-check failed: ") + f.logged + ".*checked");
        }
}

} // namespace
