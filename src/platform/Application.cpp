#include "platform/Application_p.h"

#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/FileItem.h"
#include "platform/HelperThread.h"
#include "platform/Keyboard_p.h"
#include "platform/Menu_p.h"
#include "platform/SingleInstance_p.h"
#include "platform/Thread.h"
#include "platform/Window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSessionManager>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

namespace vx {

namespace {

Application* g_application = nullptr;

// The toolkit's application when we make it: exceptions that escape a Qt event handler
// go to the unhandled-exception route instead of tearing through Qt's frames.
class GuardedQApplication : public QApplication {
public:
    GuardedQApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            logFailure("toolkit event");
            reportUnhandledException(std::current_exception());
            return false;
        }
    }
};

QString& instanceNameOverride() {
    static QString name;
    return name;
}

// SIGTERM arrives through a socket pair so that the close path runs in the event loop.
int g_signalFds[2] = {-1, -1};

void onTerminationSignal(int) {
    // The signal lands between any two instructions of the thread it interrupts, which
    // may be about to read errno of a call it has just made.
    const int interrupted = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalFds[0], &byte, 1);
    errno = interrupted;
}

// Makes a command-line argument an absolute path (relative ones from the current
// folder), byte for byte.
std::string absoluteArgument(const std::string& arg) {
    std::filesystem::path p(arg);
    if (p.is_relative()) {
        std::error_code ec;
        const auto cwd = std::filesystem::current_path(ec);
        if (ec)
            return {};
        p = cwd / p;
    }
    std::string s = p.lexically_normal().string();
    if (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace

bool detail::keepPaintingOnOneThread() {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool)
        return false;
    // Both before the pool's first thread: a thread takes the expiry it was started with,
    // and one that expired would be started again when painting next needs it.
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    // The pool cannot tell that its thread failed to start; a task that never runs can.
    auto started = std::make_shared<QSemaphore>();
    pool->start([started] { started->release(); });
    return started->tryAcquire(1, 10000);
}

bool detail::toolkitThreadsCanStart() {
    // A thread counts against the limit from its start to its end, so every one stays
    // until the last has started; they are let go whichever way the starts end.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    const HelperThreads held("vx-start-check", kToolkitThreads, [&](std::size_t) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    }, [&] {
        {
            const std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
    });
    return held.started() == std::size_t(kToolkitThreads);
}

namespace {
// The toolkit reports a thread it could not start only in its log, then goes on as if it
// ran: a caller that hands that thread work and waits for the answer (the desktop bus's
// connection, made with the first window's menu bar) waits for ever, with no window and
// deaf to SIGTERM. Such a refusal during the start ends the program at once instead, as
// the start-up check does. Once the program is past its start (the open event, which
// makes the first window, has returned) the toolkit's later threads are its own to do
// without (a file dialog's reader, say): a refusal is logged and the session goes on.
void endOnRefusedToolkitThread(QtMsgType type, const QMessageLogContext& context, const QString& message);
} // namespace

struct ApplicationAccess {
    static void open(Application& a) { a.Event_Open(); }
    static bool cancelClose(Application& a) { return a.Event_CancelClose(); }
    static void close(Application& a) { a.Event_Close(); }
    static void terminate(Application& a) { a.Event_Terminate(); }
    static void openDocument(Application& a, const FileItem& item) { a.Event_OpenDocument(item); }
    static void reopen(Application& a) { a.Event_Reopen(); }
    static void enableMenuItems(Application& a) { a.Event_EnableMenuItems(); }
    static bool unhandled(Application& a, std::exception_ptr e) { return a.Event_UnhandledException(e); }
    static Application::Impl& impl(Application& a) { return *a.impl_; }
};

struct Application::Impl {
    Application* self = nullptr;

    // The toolkit application, when run() made it; and the arguments it keeps.
    std::unique_ptr<QApplication> ownQt;
    int qtArgc = 0;
    std::vector<std::string> argStore;
    std::vector<char*> qtArgv;

    bool opened = false;
    // Event_Open has returned: the program is past its start (read by the log's reader,
    // on whatever thread logs).
    std::atomic<bool> started{false};
    bool closing = false;
    // terminate() has been carried out (read on plain threads too: a housekeeping wait
    // asks it inside a connection's open, on the deletion's and the index's threads).
    std::atomic<bool> terminating{false};
    int closeHolds = 0;            // CloseHolds alive
    bool terminationHeld = false;  // a termination's event waits for them
    bool quitHeld = false;         // a quit waits for them, with this code:
    int heldQuitCode = 0;
    bool endHeld = false;          // an endNow waits for them, with this code:
    int heldEndCode = 0;
    std::deque<std::function<void()>> afterHolds;  // what waits for them, in order
    bool afterHoldsPosted = false;                 // their end's turn is posted
    bool inClosePath = false;
    bool looping = false;
    int exitCode = 0;

    std::deque<std::string> pendingDocuments;
    bool raisingDocuments = false;

    std::unique_ptr<detail::InstanceServer> server;
    std::unique_ptr<QSocketNotifier> signalNotifier;
    struct sigaction previousTerm {};
    bool termInstalled = false;
    QMetaObject::Connection sessionConnection;
    bool previousQuitOnLastWindow = true;
    // While endOnRefusedToolkitThread reads the log: the handler it passes each message on to.
    std::atomic<QtMessageHandler> previousMessageHandler{nullptr};

    void raiseOpen() {
        opened = true;
        detail::callGuarded([this] { ApplicationAccess::open(*self); });
        started = true;
        raiseDocuments();
    }

    // A later start handed nothing over. Before the open event has run there is
    // nothing to bring forward: the open event makes the first window anyway.
    void reopen() {
        if (opened && !closing)
            detail::callGuarded([this] { ApplicationAccess::reopen(*self); });
    }

    void queueDocuments(const std::vector<std::string>& paths) {
        for (const auto& p : paths)
            if (!p.empty())
                pendingDocuments.push_back(p);
        raiseDocuments();
    }

    // One open-document event per queued path, in arrival order; a request that comes
    // while one is being handled (a message box is open) is raised after it.
    void raiseDocuments() {
        if (!opened || raisingDocuments)
            return;
        raisingDocuments = true;
        while (!pendingDocuments.empty() && !closing) {
            const std::string path = pendingDocuments.front();
            pendingDocuments.pop_front();
            const std::optional<FileItem> item = FileItem::forPath(path);
            if (!item)
                continue;
            detail::callGuarded([this, &item] { ApplicationAccess::openDocument(*self, *item); });
        }
        raisingDocuments = false;
    }

    // On a later turn: the handler whose hold went last returns first. Marked posted
    // only once it is: a post that failed leaves the next hold's end to post again.
    void postAfterHolds() {
        if (afterHoldsPosted || !QCoreApplication::instance())
            return;
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            if (Application* app = application())
                ApplicationAccess::impl(*app).runAfterHolds();
        });
        afterHoldsPosted = true;
    }

    void runAfterHolds() {
        afterHoldsPosted = false;
        // One at a time: what runs may raise a hold of its own, and what follows then
        // waits for it again.
        while (closeHolds == 0 && !afterHolds.empty()) {
            const std::function<void()> fn = std::move(afterHolds.front());
            afterHolds.pop_front();
            detail::callGuarded(fn);
        }
    }

    void installTerminationHandler() {
        if (termInstalled)
            return;
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0)
            return;
        signalNotifier = std::make_unique<QSocketNotifier>(g_signalFds[1], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, [this] {
            char byte = 0;
            [[maybe_unused]] const ssize_t n = ::read(g_signalFds[1], &byte, 1);
            self->terminate();
        });
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, &previousTerm);
        termInstalled = true;
    }

    void removeTerminationHandler() {
        if (!termInstalled)
            return;
        ::sigaction(SIGTERM, &previousTerm, nullptr);
        signalNotifier.reset();
        ::close(g_signalFds[0]);
        ::close(g_signalFds[1]);
        g_signalFds[0] = g_signalFds[1] = -1;
        termInstalled = false;
    }
};

namespace {
void endOnRefusedToolkitThread(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    Application* app = g_application;
    const QtMessageHandler previous = app ? ApplicationAccess::impl(*app).previousMessageHandler.load() : nullptr;
    if (previous)
        previous(type, context, message);
    if (!message.startsWith(QLatin1String("QThread::start: Thread creation error")))
        return;
    if (app && ApplicationAccess::impl(*app).started) {
        std::fprintf(stderr, "vaultrix: a thread the toolkit asked for could not be started (a limit on the user's "
                             "processes or threads); going on without it\n");
        return;
    }
    std::fprintf(stderr, "vaultrix: cannot start: a thread the toolkit needs could not be started (a limit on the "
                         "user's processes or threads)\n");
    std::fflush(stderr);
    std::_Exit(1);
}
} // namespace

Application::Application() : impl_(std::make_unique<Impl>()) {
    if (g_application)
        throw std::logic_error("only one application object may exist");
    impl_->self = this;
    g_application = this;
    setDialogsDismissed(false);  // a new program run asks its own questions
    setThreadFailureHandler(reportUnhandledException);
    setEventFailureHandler(reportUnhandledException);
}

Application::~Application() {
    impl_->removeTerminationHandler();
    impl_->server.reset();
    if (impl_->ownQt) {
        // Our Qt objects must go before the toolkit application they belong to.
        detail::releaseMenuToolkitObjects();
        impl_->ownQt.reset();
    }
    if (g_application == this)
        g_application = nullptr;
}

int Application::run(int argc, char** argv) {
    Impl& d = *impl_;
    d.opened = false;
    d.started = false;
    d.closing = false;
    d.terminating = false;
    d.exitCode = 0;

    std::vector<std::string> args;
    if (!QCoreApplication::instance()) {
        // Qt takes its own options (for example -platform) out of the argument list.
        for (int i = 0; i < argc; ++i)
            d.argStore.emplace_back(argv[i] ? argv[i] : "");
        if (d.argStore.empty())
            d.argStore.emplace_back("vaultrix");
        for (auto& s : d.argStore)
            d.qtArgv.push_back(s.data());
        d.qtArgv.push_back(nullptr);
        d.qtArgc = static_cast<int>(d.argStore.size());
        if (!detail::toolkitThreadsCanStart()) {
            std::fprintf(stderr,
                         "vaultrix: cannot start: the %d threads it needs beside its own could not be started "
                         "(a limit on the user's processes or threads)\n",
                         detail::kToolkitThreads);
            return 1;
        }
        if (!detail::keepPaintingOnOneThread()) {
            std::fprintf(stderr, "vaultrix: cannot start: the windows' painting thread did not start\n");
            return 1;
        }
        d.previousMessageHandler = qInstallMessageHandler(endOnRefusedToolkitThread);
        d.ownQt = std::make_unique<GuardedQApplication>(d.qtArgc, d.qtArgv.data());
        QCoreApplication::setApplicationName(QStringLiteral("Vaultrix"));
        for (int i = 1; i < d.qtArgc; ++i)
            args.emplace_back(d.qtArgv[static_cast<size_t>(i)]);
    } else {
        d.previousMessageHandler = qInstallMessageHandler(endOnRefusedToolkitThread);
        for (int i = 1; i < argc; ++i)
            if (argv[i])
                args.emplace_back(argv[i]);
    }
    // From here on every return goes through this.
    struct LogRestored {
        Impl& d;
        ~LogRestored() {
            if (const QtMessageHandler previous = d.previousMessageHandler.exchange(nullptr))
                qInstallMessageHandler(previous);
        }
    } logRestored{d};

    std::vector<std::string> paths;
    QList<QByteArray> wire;
    for (const auto& a : args) {
        const std::string p = absoluteArgument(a);
        if (p.empty())
            continue;
        paths.push_back(p);
        wire << QByteArray::fromStdString(p);
    }

    // A second start hands its arguments over and leaves.
    const QString name = detail::instanceName();
    if (detail::sendToInstance(name, wire))
        return 0;
    d.server = std::make_unique<detail::InstanceServer>([this](const QList<QByteArray>& received) {
        std::vector<std::string> got;
        for (const QByteArray& p : received)
            got.push_back(p.toStdString());
        // Never inside a handler that runs the event loop: its message boxes would wait
        // under that handler, and a termination for their answer.
        detail::afterCloseHolds([this, got = std::move(got)] {
            if (got.empty())
                impl_->reopen();
            else
                impl_->queueDocuments(got);
        });
    });
    if (!d.server->listen(name)) {
        // Another instance started at the same moment: hand over to it after all.
        if (detail::sendToInstance(name, wire)) {
            d.server.reset();
            return 0;
        }
        d.server.reset();  // run alone, without hand-off
    }

    detail::ensureKeyboardTracker();
    auto* qtApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (qtApp) {
        d.previousQuitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(false);  // the close path decides
#if QT_CONFIG(sessionmanager)
        d.sessionConnection = QObject::connect(qtApp, &QGuiApplication::commitDataRequest,
                                               [this](QSessionManager&) { terminate(); });
#endif
    }
    d.installTerminationHandler();

    d.pendingDocuments.assign(paths.begin(), paths.end());
    QTimer::singleShot(0, QCoreApplication::instance(), [this] { impl_->raiseOpen(); });

    d.looping = true;
    const int status = QCoreApplication::exec();
    d.looping = false;
    // Jobs that a close by endNow (or a failure) left running end here, while the
    // windows and everything else their bodies use still stand.
    endAllThreads();

    d.removeTerminationHandler();
    if (d.sessionConnection)
        QObject::disconnect(d.sessionConnection);
    if (qtApp)
        QGuiApplication::setQuitOnLastWindowClosed(d.previousQuitOnLastWindow);
    d.server.reset();
    d.pendingDocuments.clear();
    return status;
}

CloseResult Application::quit(int code) {
    Impl& d = *impl_;
    if (d.inClosePath || d.closing) {
        d.exitCode = code;
        return CloseResult::Done;
    }
    if (d.closeHolds > 0) {
        d.heldQuitCode = code;
        if (!std::exchange(d.quitHeld, true))
            detail::afterCloseHolds([this] {
                impl_->quitHeld = false;
                quit(impl_->heldQuitCode);
            });
        return CloseResult::Later;
    }
    d.inClosePath = true;
    bool refused = false;
    detail::callGuarded([&] { refused = ApplicationAccess::cancelClose(*this); });
    // Then every open window, told that the application quits; one that refuses (a
    // window whose job still runs) keeps the application open. Those closed stay closed.
    // (No hold is up here, so none of them waits for one.)
    if (!refused) {
        for (const auto& w : Window::openWindows()) {
            if (!w->isClosed() && w->close(true) != CloseResult::Done) {
                refused = true;
                break;
            }
        }
    }
    if (refused) {
        d.inClosePath = false;
        return CloseResult::Refused;
    }
    d.exitCode = code;
    detail::callGuarded([&] { ApplicationAccess::close(*this); });
    d.inClosePath = false;
    d.closing = true;
    if (d.looping)
        QCoreApplication::exit(d.exitCode);
    return CloseResult::Done;
}

void Application::terminate() {
    Impl& d = *impl_;
    if (d.closing)
        return;
    d.terminating = true;
    setDialogsDismissed(true);
    if (d.closeHolds > 0) {
        if (!std::exchange(d.terminationHeld, true))
            detail::afterCloseHolds([this] {
                impl_->terminationHeld = false;
                if (!impl_->closing)
                    ApplicationAccess::terminate(*this);
            });
        return;
    }
    detail::callGuarded([this] { ApplicationAccess::terminate(*this); });
}

void Application::endNow(int code) {
    Impl& d = *impl_;
    if (d.closing)
        return;
    if (d.closeHolds > 0) {
        // Asked again on every tick of a timer, it still waits once.
        d.heldEndCode = code;
        if (!std::exchange(d.endHeld, true))
            detail::afterCloseHolds([this] {
                impl_->endHeld = false;
                endNow(impl_->heldEndCode);
            });
        return;
    }
    d.exitCode = code;
    detail::callGuarded([this] { ApplicationAccess::close(*this); });
    d.inClosePath = false;
    d.closing = true;
    if (d.looping)
        QCoreApplication::exit(d.exitCode);
}

bool Application::opened() const {
    return impl_->opened;
}

bool Application::closing() const {
    return impl_->closing;
}

bool Application::terminating() const {
    return impl_->terminating;
}

Application* application() {
    return g_application;
}

CloseResult closeApplication(int code) {
    return g_application ? g_application->quit(code) : CloseResult::Done;
}

void reportUnhandledException(std::exception_ptr error) {
    Application* app = g_application;
    bool handled = false;
    if (app) {
        try {
            handled = ApplicationAccess::unhandled(*app, error);
        } catch (...) {
            logFailure("unhandled-exception event");
            handled = false;
        }
    }
    if (handled)
        return;
    std::fprintf(stderr, "vaultrix: unhandled exception: %s\n", exceptionText(error).c_str());
    if (app) {
        auto& d = ApplicationAccess::impl(*app);
        if (d.looping && !d.closing) {
            d.closing = true;
            QCoreApplication::exit(1);
        }
    }
}

bool sendToRunningInstance(const std::vector<std::string>& paths) {
    QList<QByteArray> wire;
    for (const auto& p : paths) {
        const std::string a = absoluteArgument(p);
        if (!a.empty())
            wire << QByteArray::fromStdString(a);
    }
    return detail::sendToInstance(detail::instanceName(), wire);
}

namespace detail {

CloseHold::CloseHold() : app_(g_application) {
    if (app_)
        ++ApplicationAccess::impl(*app_).closeHolds;
}

CloseHold::~CloseHold() {
    if (!app_ || app_ != g_application)
        return;
    auto& d = ApplicationAccess::impl(*app_);
    if (--d.closeHolds > 0)
        return;
    // The handler's turns took no user input, and the toolkit counts the window
    // manager's close as such: it was left queued for the event loop. On X the loop
    // looks at that queue only when something wakes it, and the last of those turns may
    // have taken every wake there was: the close (a click, a key) would wait for the
    // next event from anywhere, however long that takes.
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance())
        loop->wakeUp();
    if (!d.afterHolds.empty())
        d.postAfterHolds();
}

bool closeHeld() {
    return g_application && ApplicationAccess::impl(*g_application).closeHolds > 0;
}

void afterCloseHolds(std::function<void()> fn) {
    Application* app = g_application;
    if (!app) {
        fn();
        return;
    }
    auto& d = ApplicationAccess::impl(*app);
    if (d.closeHolds == 0 && d.afterHolds.empty()) {
        fn();
        return;
    }
    d.afterHolds.push_back(std::move(fn));
    if (d.closeHolds == 0)
        d.postAfterHolds();
}

void callGuarded(const std::function<void()>& fn) {
    if (inThread()) {
        fn();
        return;
    }
    try {
        fn();
    } catch (...) {
        logFailure("application event");
        reportUnhandledException(std::current_exception());
    }
}

void raiseApplicationEnableMenuItems() {
    if (Application* app = g_application)
        callGuarded([app] { ApplicationAccess::enableMenuItems(*app); });
}

QString instanceName() {
    const QString& o = instanceNameOverride();
    return o.isEmpty() ? defaultInstanceName() : o;
}

void setInstanceName(const QString& name) {
    instanceNameOverride() = name;
}

} // namespace detail

} // namespace vx
