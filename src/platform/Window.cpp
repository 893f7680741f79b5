#include "platform/Window.h"

#include "platform/Application_p.h"
#include "platform/BlockedClose_p.h"
#include "platform/Control_p.h"
#include "platform/Controls.h"
#include "platform/Exceptions.h"
#include "platform/Failure.h"
#include "platform/FileItem.h"
#include "platform/GuiThread.h"
#include "platform/KeyboardWindow_p.h"
#include "platform/Screen.h"

#if __has_include("platform/Menu_p.h")
#include "platform/Menu_p.h"
#define VX_HAVE_MENU_BAR 1
#endif

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QPainter>
#include <QScreen>
#include <QStorageInfo>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace vx {

namespace {

std::function<void(std::exception_ptr)>& failureHandler() {
    static std::function<void(std::exception_ptr)> handler;
    return handler;
}

// Windows between open() and close(), in opening order: the layer's own references.
std::vector<std::shared_ptr<Window>>& openRegistry() {
    static std::vector<std::shared_ptr<Window>> windows;
    return windows;
}

// Closed windows whose last layer reference is dropped on the next event-loop turn.
std::vector<std::shared_ptr<Window>>& releaseQueue() {
    static std::vector<std::shared_ptr<Window>> windows;
    return windows;
}

void teardown(Window& w);

void releaseAllAtExit() {
    // The toolkit goes away: no widget may outlive it. No window event runs here; the
    // application's own close handling has had its turn before.
    for (auto* list : {&openRegistry(), &releaseQueue()}) {
        auto windows = std::move(*list);
        list->clear();
        for (auto& w : windows)
            if (w)
                teardown(*w);
    }
}

void ensureExitHook() {
    static bool done = false;
    if (!done) {
        done = true;
        qAddPostRoutine(releaseAllAtExit);
    }
}

bool endsWithVrx(const QString& name) { return name.endsWith(QStringLiteral(".vrx"), Qt::CaseInsensitive); }

} // namespace

void setEventFailureHandler(std::function<void(std::exception_ptr)> handler) {
    failureHandler() = std::move(handler);
}

void detail::reportFailure(std::exception_ptr e) {
    logFailure("event handler", e);
    if (auto& h = failureHandler()) {
        try {
            h(e);
        } catch (...) {
            logFailure("event failure handler");
        }
    }
}

// --- the window's widgets ------------------------------------------------------

class ContentWidget;

class FrameWidget : public QWidget {
public:
    explicit FrameWidget(Window& w, Qt::WindowFlags flags) : QWidget(nullptr, flags), window_(w) {}
    Window& window_;
    bool closingByCode = false;

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
};

class ContentWidget : public QWidget {
public:
    ContentWidget(Window& w, QWidget* parent) : QWidget(parent), window_(w) {
        setMouseTracking(true);
        setAcceptDrops(true);
        setFocusPolicy(Qt::NoFocus);
    }
    Window& window_;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};

struct Window::Impl {
    Window* self = nullptr;
    Kind kind = Kind::Document;
    QPointer<FrameWidget> frame;
    QPointer<ContentWidget> content;
    QPointer<QWidget> menuBar;
    std::vector<std::unique_ptr<Control>> controls;
    // Controls taken out by removeControl, innermost first, each with its widget (which
    // the control no longer knows): freed together on a later turn, once no handler runs
    // turns of the event loop of its own (freeRemoved).
    struct Removed {
        std::unique_ptr<Control> control;
        QPointer<QWidget> widget;
    };
    std::vector<Removed> removed;
    bool removedFreeAsked = false;  // their free is posted

    // Frees the removed controls (children before the controls holding them), then lets
    // the toolkit delete their widgets once the event it delivers is over.
    void freeRemoved() {
        removedFreeAsked = false;
        std::vector<Removed> going = std::move(removed);
        removed.clear();
        for (Removed& r : going) {
            r.control.reset();
            if (r.widget)
                r.widget->deleteLater();
        }
    }

    std::string title;
    int width = 300, height = 200;
    int minW = 0, minH = 0, maxW = 32000, maxH = 32000;
    bool resizable = true, closeBox = true, minButton = true, maxButton = true;
    bool initiallyVisible = true;
    bool showsWithoutFocus = false;
    bool opened = false, closed = false, closing = false;
    bool bgDragging = false;
    bool positioned = false;
    int posX = 0, posY = 0;
    PicturePtr backdrop;
    std::vector<std::string> accepted;
    Control* defaultButton = nullptr;
    Control* cancelButton = nullptr;

    // placeInScreenCorner: the outer and content sizes the window had when it was put
    // there; a later change of the outer size alone is the window manager's decoration.
    bool cornered = false;
    QSize corneredFrame, corneredContent;
    int cornerTries = 0;
    QElapsedTimer cornerClock;

    int menuHeight() const { return menuBar ? menuBar->sizeHint().height() : 0; }

    // Report placement: the whole window into the work area's bottom-right corner.
    void placeInCorner() {
        cornerTries = 0;
        cornerClock.start();
        moveToCorner();
        // The window manager decorates a newly shown window a little later, and a move
        // made while it does so can be lost: look again a few times.
        for (int ms : {50, 250, 1000})
            QTimer::singleShot(ms, frame, [this] { frameChanged(); });
    }

    static QRect workArea() {
        const ScreenRect area = mainScreenWorkArea();
        return QRect(area.left, area.top, area.width, area.height);
    }

    // Every window opens wholly inside the work area, its frame included: from each time
    // it appears until the window manager has placed and decorated it (a moment later,
    // and a frame may still grow then), a frame larger than the area is made smaller, as
    // far as the window's smallest size allows, and one that reaches outside is moved in.
    // Later moves and resizes are the user's.
    bool appearing = false;
    QElapsedTimer appearClock;

    void startAppearing() {
        appearing = true;
        appearClock.start();
        for (int ms : {50, 250, 1000})
            QTimer::singleShot(ms, frame, [this] { keepInside(); });
    }

    // Whether the frame was made smaller or moved in.
    bool keepInside() {
        if (!appearing || !frame || !frame->isVisible())
            return false;
        if (appearClock.elapsed() > 1500) {
            appearing = false;
            return false;
        }
        const QRect outer = frame->frameGeometry();
        // What the frame adds to the content: the window manager's decoration, the menu bar.
        const ScreenSize margins{outer.width() - width, outer.height() - height};
        const ScreenSize least = resizable ? ScreenSize{minW, minH} : ScreenSize{width, height};
        const ScreenRect at =
            keptInside({outer.x(), outer.y(), outer.width(), outer.height()}, mainScreenWorkArea(), {margins, least});
        // A size asked for before the window manager has decorated the window can be lost
        // while it takes the window in (it then keeps the size the window was shown with):
        // the size waits for the decoration, or for a while where none comes.
        const bool decorated = outer != frame->geometry();
        const bool resized = (at.width != outer.width() || at.height != outer.height()) &&
                             (decorated || appearClock.elapsed() >= 200);
        if (!resized && at.left == outer.x() && at.top == outer.y())
            return false;
        if (resized)  // the controls follow their locks, as on the user's resize
            self->setSize(at.width - margins.width, at.height - margins.height);
        frame->move(at.left, at.top);
        return true;
    }

    void moveToCorner() {
        if (!frame)
            return;
        const QRect area = workArea();
        const QSize outer = frame->frameGeometry().size();
        cornered = true;
        corneredFrame = outer;
        corneredContent = QSize(width, height);
        positioned = true;
        posX = area.x() + area.width() - outer.width();
        posY = area.y() + area.height() - outer.height();
        frame->move(posX, posY);
    }

    // A changed decoration moves the window back into the corner; so does a placement
    // the window manager lost, a few times at most and only just after the report (a
    // user's move stays).
    void frameChanged() {
        // Not from inside the window manager's own configure: the move would be lost.
        if (appearing)
            QTimer::singleShot(0, frame, [this] { keepInside(); });
        if (!cornered || !frame || !frame->isVisible() || QSize(width, height) != corneredContent)
            return;
        const QRect area = workArea();
        const QRect outer = frame->frameGeometry();
        const bool decorated = outer.size() != corneredFrame;
        const bool lost = outer.right() != area.right() || outer.bottom() != area.bottom();
        if (!decorated && !(lost && cornerTries < 3 && cornerClock.elapsed() < 1500))
            return;
        ++cornerTries;
        // Not from inside the window manager's own configure: it would be lost again.
        QTimer::singleShot(0, frame, [this] {
            if (cornered && frame)
                moveToCorner();
        });
    }

    void applyFlags() {
        if (!frame)
            return;
        Qt::WindowFlags f;
        switch (kind) {
        case Kind::Document: f = Qt::Window; break;
        case Kind::MovableModal: f = Qt::Dialog; break;
        case Kind::Floating: f = Qt::Tool; break;
        }
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (closeBox)
            f |= Qt::WindowCloseButtonHint;
        if (minButton)
            f |= Qt::WindowMinimizeButtonHint;
        if (maxButton && resizable)
            f |= Qt::WindowMaximizeButtonHint;
        bool vis = frame->isVisible();
        frame->setWindowFlags(f);
        if (kind == Kind::MovableModal)
            frame->setWindowModality(Qt::ApplicationModal);
        if (vis)
            frame->show();
    }

    void applySizeLimits() {
        if (!frame || !content)
            return;
        if (resizable) {
            content->setMinimumSize(minW, minH);
            content->setMaximumSize(maxW, maxH);
        } else {
            content->setFixedSize(width, height);
        }
    }

    void applyFrameSize() {
        if (!frame)
            return;
        frame->resize(width, height + menuHeight());
        if (content && !frame->isVisible())
            content->setGeometry(0, menuHeight(), width, height);
    }

    void contentResized(int w, int h) {
        if (w == width && h == height)
            return;
        width = w;
        height = h;
        detail::relayoutChildren(*self, nullptr);
        if (opened && !closed)
            self->Event_Resized();
    }

    template <class F>
    void guarded(F&& f) {
        try {
            f();
        } catch (...) {
            detail::reportFailure(std::current_exception());
        }
    }
    void activated(bool on) {
        guarded([&] { on ? self->Event_Activate() : self->Event_Deactivate(); });
    }
    void mouseDown(int x, int y) {
        guarded([&] { bgDragging = self->Event_MouseDown(x, y); });
    }
    void mouseMove(int x, int y) {
        guarded([&] { bgDragging ? self->Event_MouseDrag(x, y) : self->Event_MouseMove(x, y); });
    }
    void mouseUp(int x, int y) {
        if (!bgDragging)
            return;
        bgDragging = false;
        guarded([&] { self->Event_MouseUp(x, y); });
    }
    void mouseInside(bool in) {
        guarded([&] { in ? self->Event_MouseEnter() : self->Event_MouseExit(); });
    }

    bool handleKey(QKeyEvent* e) {
        if (detail::isModifierKey(e->key()))
            return false;
        KeyEvent k = detail::toKeyEvent(*e);
        bool consumed = false;
        try {
            consumed = self->Event_KeyDown(k);
        } catch (...) {
            detail::reportFailure(std::current_exception());
            consumed = true;
        }
        if (consumed)
            return true;
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && defaultButton) {
            if (auto* b = dynamic_cast<PushButton*>(defaultButton); b && b->enabled() && b->isShown()) {
                b->push();
                return true;
            }
        }
        if (e->key() == Qt::Key_Escape && cancelButton) {
            if (auto* b = dynamic_cast<PushButton*>(cancelButton); b && b->enabled() && b->isShown()) {
                b->push();
                return true;
            }
        }
        return false;
    }

    // The accepted type an item matches, most specific first; "" when none.
    std::string matchType(const std::string& path) const {
        auto has = [&](const char* t) { return std::find(accepted.begin(), accepted.end(), t) != accepted.end(); };
        QFileInfo fi(detail::toQ(path));
        if (!fi.exists() && !fi.isSymLink())
            return {};
        if (fi.isDir()) {
            if (has("special/disk")) {
                QStorageInfo st(fi.absoluteFilePath());
                if (st.isValid() && QFileInfo(st.rootPath()).canonicalFilePath() == fi.canonicalFilePath())
                    return "special/disk";
            }
            if (has("special/folder"))
                return "special/folder";
        } else if (has("Vaultrix database")) {
            bool catalogue = endsWithVrx(fi.fileName());
            if (!catalogue) {
                if (auto item = FileItem::forPath(path))
                    catalogue = item->MacType() == "BINA" && item->MacCreator() == "VtRx";
            }
            if (catalogue)
                return "Vaultrix database";
        }
        if (has("special/any"))
            return "special/any";
        return {};
    }

    std::vector<DropItems::Item> acceptedItems(const std::vector<std::string>& paths) const {
        std::vector<DropItems::Item> items;
        for (const auto& p : paths) {
            std::string t = matchType(p);
            if (!t.empty())
                items.push_back({p, t});
        }
        return items;
    }

    static std::vector<std::string> pathsOf(const QMimeData* mime) {
        std::vector<std::string> paths;
        if (!mime || !mime->hasUrls())
            return paths;
        for (const QUrl& u : mime->urls()) {
            if (!u.isLocalFile())
                continue;
            QString p = u.toLocalFile();
            while (p.size() > 1 && p.endsWith('/'))
                p.chop(1);
            paths.push_back(detail::fromQ(p));
        }
        return paths;
    }

    void deliverDrop(std::vector<DropItems::Item> items, int action) {
        DropItems drop(std::move(items));
        try {
            self->Event_DropObject(drop, action);
        } catch (...) {
            detail::reportFailure(std::current_exception());
        }
    }
};

void FrameWidget::closeEvent(QCloseEvent* e) {
    if (closingByCode) {
        e->accept();
        return;
    }
    // A close asked for by the user or the window manager goes through the window's
    // own close handling, which may refuse it.
    if (window_.close() == CloseResult::Done)
        e->accept();
    else
        e->ignore();
}

namespace {
// Floating windows stay above the document windows, also where the window manager
// raises a document window over them when it is activated or clicked. Raised, not
// kept in a layer of their own, so dialogs opened later still come above them.
void raiseFloatingWindows() {
    for (const auto& w : Window::openWindows()) {
        const Window::Impl& wi = w->impl();
        if (wi.kind == Window::Kind::Floating && wi.frame && wi.frame->isVisible())
            wi.frame->raise();
    }
}

class FloatingRaiser : public QObject {
public:
    // Installed once, when the first floating window is shown.
    static void install() {
        static FloatingRaiser* raiser = nullptr;
        if (raiser || !qApp)
            return;
        raiser = new FloatingRaiser(qApp);
        qApp->installEventFilter(raiser);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::WindowActivate)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* frame = widget ? dynamic_cast<FrameWidget*>(widget->window()) : nullptr;
        // After the window manager's own raise of the document window.
        if (frame && frame->window_.impl().kind == Window::Kind::Document)
            QTimer::singleShot(0, qApp, [] { raiseFloatingWindows(); });
        return false;
    }

private:
    using QObject::QObject;
};
} // namespace

void FrameWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange)
        return;
    Window::Impl& wi = window_.impl();
    if (!wi.opened || wi.closed)
        return;
    wi.activated(isActiveWindow());
}

void FrameWidget::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    window_.impl().frameChanged();
}

void FrameWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    window_.impl().frameChanged();
}

void FrameWidget::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    window_.impl().frameChanged();
}

void FrameWidget::keyPressEvent(QKeyEvent* e) {
    if (window_.impl().handleKey(e))
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

void ContentWidget::paintEvent(QPaintEvent*) {
    if (const auto& pic = window_.impl().backdrop) {
        QPainter p(this);
        detail::drawPicture(p, pic, 0, 0);
    }
}

void ContentWidget::resizeEvent(QResizeEvent*) { window_.impl().contentResized(width(), height()); }

void ContentWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    QPoint p = e->position().toPoint();
    window_.impl().mouseDown(p.x(), p.y());
}

void ContentWidget::mouseMoveEvent(QMouseEvent* e) {
    QPoint p = e->position().toPoint();
    window_.impl().mouseMove(p.x(), p.y());
}

void ContentWidget::mouseReleaseEvent(QMouseEvent* e) {
    QPoint p = e->position().toPoint();
    window_.impl().mouseUp(p.x(), p.y());
}

void ContentWidget::enterEvent(QEnterEvent*) { window_.impl().mouseInside(true); }

void ContentWidget::leaveEvent(QEvent*) { window_.impl().mouseInside(false); }

void ContentWidget::keyPressEvent(QKeyEvent* e) {
    if (window_.impl().handleKey(e))
        e->accept();
    else
        e->ignore();
}

void ContentWidget::dragEnterEvent(QDragEnterEvent* e) {
    auto& wi = window_.impl();
    if (!wi.accepted.empty() && !wi.acceptedItems(Window::Impl::pathsOf(e->mimeData())).empty())
        e->acceptProposedAction();
    else
        e->ignore();
}

void ContentWidget::dragMoveEvent(QDragMoveEvent* e) { e->acceptProposedAction(); }

void ContentWidget::dropEvent(QDropEvent* e) {
    auto& wi = window_.impl();
    auto items = wi.acceptedItems(Window::Impl::pathsOf(e->mimeData()));
    if (items.empty()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    wi.deliverDrop(std::move(items), static_cast<int>(e->dropAction()));
}

namespace {
void teardown(Window& w) {
    Window::Impl& wi = w.impl();
    wi.closed = true;
    wi.defaultButton = wi.cancelButton = nullptr;
    if (wi.frame)
        delete wi.frame.data();  // the controls' widgets go with it
}
} // namespace

// --- detail hooks --------------------------------------------------------------

QWidget* detail::contentWidget(const Window& w) { return w.impl().content; }
QWidget* detail::frameWidget(const Window& w) { return w.impl().frame; }

void detail::setDefaultButton(Window& w, Control* button, bool on) {
    auto& slot = w.impl().defaultButton;
    if (on)
        slot = button;
    else if (slot == button)
        slot = nullptr;
}

void detail::setCancelButton(Window& w, Control* button, bool on) {
    auto& slot = w.impl().cancelButton;
    if (on)
        slot = button;
    else if (slot == button)
        slot = nullptr;
}

std::optional<FileItem> DropItems::fileItem() const { return FileItem::forPath(path()); }

// --- Window ----------------------------------------------------------------------

Window::Window(Kind kind) : impl_(std::make_unique<Impl>()) {
    VX_CHECK_GUI_THREAD();
    ensureExitHook();
    impl_->self = this;
    impl_->kind = kind;
    auto* frame = new FrameWidget(*this, Qt::Window);
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    impl_->frame = frame;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The content's size limits become the frame's, so the window manager cannot make
    // the frame larger than the content may grow.
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    impl_->content = new ContentWidget(*this, frame);
    layout->addWidget(impl_->content);
#ifdef VX_HAVE_MENU_BAR
    if (kind == Kind::Document) {
        if (QMenuBar* bar = detail::makeMenuBar(frame, this)) {
            layout->setMenuBar(bar);
            impl_->menuBar = bar;
        }
    }
#endif
    impl_->applyFlags();
    impl_->applySizeLimits();
    impl_->applyFrameSize();
}

Window::~Window() {
    // Controls first (children before the frame that holds their widgets).
    impl_->defaultButton = impl_->cancelButton = nullptr;
    impl_->freeRemoved();
    while (!impl_->controls.empty())
        impl_->controls.pop_back();
    if (impl_->frame)
        delete impl_->frame.data();
}

Window::Kind Window::kind() const { return impl_->kind; }

std::string Window::title() const { return impl_->title; }
void Window::setTitle(const std::string& title) {
    impl_->title = title;
    if (impl_->frame)
        impl_->frame->setWindowTitle(detail::toQ(title));
}

void Window::setAccessibleName(const std::string& name) {
    if (impl_->frame)
        impl_->frame->setAccessibleName(detail::toQ(name));
}

int Window::width() const { return impl_->width; }
int Window::height() const { return impl_->height; }

void Window::setSize(int width, int height) {
    width = std::clamp(width, impl_->minW, std::max(impl_->minW, impl_->maxW));
    height = std::clamp(height, impl_->minH, std::max(impl_->minH, impl_->maxH));
    bool changed = width != impl_->width || height != impl_->height;
    impl_->width = width;
    impl_->height = height;
    impl_->applySizeLimits();
    impl_->applyFrameSize();
    if (changed) {
        detail::relayoutChildren(*this, nullptr);
        if (impl_->opened && !impl_->closed) {
            try {
                Event_Resized();
            } catch (...) {
                detail::reportFailure(std::current_exception());
            }
        }
    }
}

void Window::setMinSize(int width, int height) {
    impl_->minW = std::max(0, width);
    impl_->minH = std::max(0, height);
    impl_->applySizeLimits();
}

void Window::setMaxSize(int width, int height) {
    impl_->maxW = width;
    impl_->maxH = height;
    impl_->applySizeLimits();
}

int Window::minWidth() const { return impl_->minW; }
int Window::minHeight() const { return impl_->minH; }

bool Window::resizable() const { return impl_->resizable; }
void Window::setResizable(bool on) {
    impl_->resizable = on;
    if (on && impl_->content) {
        impl_->content->setMinimumSize(0, 0);
        impl_->content->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    impl_->applySizeLimits();
    impl_->applyFlags();
}

void Window::setCloseBox(bool on) {
    impl_->closeBox = on;
    impl_->applyFlags();
}
void Window::setMinimizeButton(bool on) {
    impl_->minButton = on;
    impl_->applyFlags();
}
void Window::setMaximizeButton(bool on) {
    impl_->maxButton = on;
    impl_->applyFlags();
}

int Window::left() const { return impl_->frame ? impl_->frame->x() : impl_->posX; }
int Window::top() const { return impl_->frame ? impl_->frame->y() : impl_->posY; }

void Window::setPosition(int left, int top) {
    impl_->cornered = false;
    impl_->appearing = false;  // the caller's place for a shown window, as the user's move is
    impl_->positioned = true;
    impl_->posX = left;
    impl_->posY = top;
    if (impl_->frame)
        impl_->frame->move(left, top);
}

void Window::placeInScreenCorner() { impl_->placeInCorner(); }

int Window::frameWidth() const { return impl_->frame ? impl_->frame->frameGeometry().width() : impl_->width; }
int Window::frameHeight() const {
    return impl_->frame ? impl_->frame->frameGeometry().height() : impl_->height + impl_->menuHeight();
}

void Window::centreOnMainScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    int fw = impl_->width, fh = impl_->height + impl_->menuHeight();
    const QPoint at(area.x() + (area.width() - fw) / 2, area.y() + (area.height() - fh) / 2);
    impl_->cornered = false;
    impl_->positioned = true;
    impl_->posX = at.x();
    impl_->posY = at.y();
    // The formula places the content (the menu bar and the controls): a geometry, unlike
    // a move, leaves the window manager's frame around it instead of putting the frame
    // there.
    if (!impl_->frame)
        return;
    // The native window first: a geometry given to it is the content's position, which
    // the window manager keeps when it adds its frame (a geometry stored before then
    // reaches the window manager as the frame's position).
    impl_->frame->winId();
    impl_->frame->setGeometry(QRect(at, impl_->frame->size()));
}

void Window::setBackdrop(PicturePtr picture) {
    impl_->backdrop = std::move(picture);
    if (impl_->content)
        impl_->content->update();
}
PicturePtr Window::backdrop() const { return impl_->backdrop; }

void Window::setInitiallyVisible(bool on) { impl_->initiallyVisible = on; }
void Window::setShowsWithoutFocus(bool on) {
    impl_->showsWithoutFocus = on;
    // Tells the window manager too, which would otherwise focus a newly mapped window.
    if (impl_->frame)
        impl_->frame->setAttribute(Qt::WA_ShowWithoutActivating, on);
}
bool Window::hasMenuBar() const { return !impl_->menuBar.isNull(); }

void Window::open() {
    VX_CHECK_GUI_THREAD();
    if (impl_->opened || impl_->closed)
        return;
    std::shared_ptr<Window> self = weak_from_this().lock();
    if (!self)
        throw std::logic_error("a Window must be owned by a std::shared_ptr before it opens");
    impl_->opened = true;
    detail::ensureKeyboardWindowFollower();
    openRegistry().push_back(self);
    for (std::size_t i = 0; i < impl_->controls.size() && !impl_->closed; ++i) {
        Control& c = *impl_->controls[i];
        if (!c.impl().opened) {
            c.impl().opened = true;
            detail::fire(c.Open, c);
        }
    }
    if (impl_->closed)
        return;
    try {
        Event_Open();
    } catch (...) {
        detail::reportFailure(std::current_exception());
    }
    if (impl_->closed)
        return;
    // The controls' own Open handlers set the texts of the labels.
    detail::updateAccessibleNames(*this);
    if (impl_->initiallyVisible)
        show();
}

void Window::stopWork() {
    if (!impl_->closed)
        impl_->guarded([this] { Event_StopWork(); });
}

bool Window::isOpen() const { return impl_->opened && !impl_->closed; }
bool Window::isClosed() const { return impl_->closed; }

void Window::show() {
    if (impl_->closed || !impl_->frame)
        return;
    if (impl_->frame->isMinimized())  // to the front means out of the dock too
        impl_->frame->setWindowState(impl_->frame->windowState() & ~Qt::WindowMinimized);
    const bool appears = !impl_->frame->isVisible();
    impl_->frame->show();
    if (appears) {
        impl_->startAppearing();
        impl_->keepInside();
    }
    detail::BlockedCloseFilter::install();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {  // it cannot stack windows
        impl_->frame->raise();
        if (impl_->kind == Kind::Floating)
            FloatingRaiser::install();
        else if (impl_->kind == Kind::Document)
            raiseFloatingWindows();
    }
    if (!impl_->showsWithoutFocus)
        impl_->frame->activateWindow();
}

void Window::hide() {
    if (impl_->frame)
        impl_->frame->hide();
}

bool Window::isVisible() const { return impl_->frame && impl_->frame->isVisible(); }
bool Window::isActive() const {
    return impl_->frame && (impl_->frame->isActiveWindow() || detail::keyboardWindow() == impl_->frame);
}

CloseResult Window::close(bool appQuitting) {
    if (impl_->closed)
        return CloseResult::Done;
    if (impl_->closing)
        return CloseResult::Refused;  // a close already under way (its CancelClose is running)
    // A handler runs the event loop under its frames, perhaps one of this window's: the
    // close comes once it has returned.
    if (detail::closeHeld()) {
        if (const std::weak_ptr<Window> self = weak_from_this(); !self.expired()) {
            detail::afterCloseHolds([self, appQuitting] {
                if (const auto w = self.lock())
                    w->close(appQuitting);
            });
            return CloseResult::Later;
        }
    }
    impl_->closing = true;
    bool refused = false;
    if (impl_->opened) {
        try {
            refused = Event_CancelClose(appQuitting);
        } catch (...) {
            detail::reportFailure(std::current_exception());
        }
        if (!refused) {
            try {
                Event_Close();
            } catch (...) {
                detail::reportFailure(std::current_exception());
            }
        }
    }
    impl_->closing = false;
    if (refused)
        return CloseResult::Refused;
    impl_->closed = true;
    impl_->bgDragging = false;

    // Keep this object alive until the event loop turns, so the handler that asked
    // for the close can return into a living window, and as long as a handler runs the
    // event loop under its frames.
    auto& reg = openRegistry();
    auto it = std::find_if(reg.begin(), reg.end(), [this](const auto& p) { return p.get() == this; });
    if (it != reg.end()) {
        releaseQueue().push_back(std::move(*it));
        reg.erase(it);
        if (QCoreApplication::instance())
            QTimer::singleShot(0, QCoreApplication::instance(),
                               [] { detail::afterCloseHolds([] { releaseQueue().clear(); }); });
    }
    if (impl_->frame) {
        impl_->frame->closingByCode = true;
        impl_->frame->hide();
        impl_->frame->closingByCode = false;
    }
    return CloseResult::Done;
}

void Window::refresh() {
    if (impl_->frame)
        impl_->frame->repaint();
}

std::vector<std::shared_ptr<Window>> Window::openWindows() { return openRegistry(); }

// --- controls ----------------------------------------------------------------------

void Window::missingControl(const std::string& name) {
    throw NilObjectException("no control '" + name + "' of that kind");
}

void Window::registerControl(std::unique_ptr<Control> owned, const std::string& name, int index, Rect bounds,
                             unsigned locks) {
    if (name.empty())
        throw std::invalid_argument("a control needs a name");
    for (const auto& c : impl_->controls) {
        const auto& ci = c->impl();
        if (ci.name != name)
            continue;
        if ((ci.index < 0) != (index < 0))
            throw std::invalid_argument("'" + name + "' is used both as a control and as a control set");
        if (ci.index == index)
            throw std::invalid_argument("control '" + name + "' exists already");
    }
    Control& c = *owned;
    Control::Impl& ci = c.impl();
    ci.name = name;
    ci.index = index;
    if (ci.widget)
        ci.widget->setObjectName(detail::toQ(index < 0 ? name : name + "(" + std::to_string(index) + ")"));
    impl_->controls.push_back(std::move(owned));
    ci.locks = locks;
    c.setBounds(bounds);
    c.setEnabled(ci.enabled);
    detail::updateShown(c);
    if (impl_->opened && dynamic_cast<StaticText*>(&c))
        detail::updateAccessibleNames(*this);  // it may label controls placed before it
    else
        detail::updateAccessibleName(c);
    c.placed();
    if (impl_->opened && !impl_->closed && !ci.opened) {
        ci.opened = true;
        detail::fire(c.Open, c);
    }
}

Control& Window::newSetMember(const std::string& name) {
    Control* tmpl = nullptr;
    int highest = -1;
    for (const auto& c : impl_->controls) {
        const auto& ci = c->impl();
        if (ci.name != name || ci.index < 0)
            continue;
        if (!tmpl || ci.index < tmpl->index())
            tmpl = c.get();
        highest = std::max(highest, ci.index);
    }
    if (!tmpl)
        throw NilObjectException("no control set '" + name + "'");
    std::unique_ptr<Control> copy = tmpl->cloneForSet(*this);
    Control& c = *copy;
    Control::Impl& ti = tmpl->impl();
    Control::Impl& ci = c.impl();
    // The shared design settings and events.
    ci.visible = ti.visible;
    ci.enabled = ti.enabled;
    ci.fontName = ti.fontName;
    ci.fontSize = ti.fontSize;
    ci.fontBold = ti.fontBold;
    c.Open = tmpl->Open;
    c.MouseEnter = tmpl->MouseEnter;
    c.MouseExit = tmpl->MouseExit;
    c.MouseMove = tmpl->MouseMove;
    c.MouseDown = tmpl->MouseDown;
    c.MouseDrag = tmpl->MouseDrag;
    c.MouseUp = tmpl->MouseUp;
    c.GotFocus = tmpl->GotFocus;
    c.LostFocus = tmpl->LostFocus;
    c.KeyDown = tmpl->KeyDown;
    if (ti.fontName.size() || ti.fontSize || ti.fontBold)
        c.setTextFont(ti.fontName);
    c.setHelpTag(ti.helpTag);
    c.setDescription(ti.description);
    if (!ti.tabStop)
        c.setTabStop(false);
    ci.accessibleName = ti.accessibleName;
    ci.label = ti.label;
    Rect r = tmpl->bounds();
    if (ti.parent)
        c.setParentControl(ti.parent, ti.page);
    registerControl(std::move(copy), name, highest + 1, r, ti.locks);
    return c;
}

Control* Window::findControl(const std::string& name) const {
    Control* best = nullptr;
    for (const auto& c : impl_->controls) {
        if (c->impl().name != name)
            continue;
        if (c->impl().index < 0)
            return c.get();
        if (!best || c->impl().index < best->index())
            best = c.get();  // a set by its bare name: its template
    }
    return best;
}

Control* Window::findMember(const std::string& name, int index) const {
    for (const auto& c : impl_->controls)
        if (c->impl().name == name && c->impl().index == index)
            return c.get();
    return nullptr;
}

std::vector<Control*> Window::setMembers(const std::string& name) const {
    std::vector<Control*> out;
    for (const auto& c : impl_->controls)
        if (c->impl().name == name && c->impl().index >= 0)
            out.push_back(c.get());
    std::sort(out.begin(), out.end(), [](Control* a, Control* b) { return a->index() < b->index(); });
    return out;
}

std::vector<Control*> Window::controls() const {
    std::vector<Control*> out;
    out.reserve(impl_->controls.size());
    for (const auto& c : impl_->controls)
        out.push_back(c.get());
    return out;
}

void Window::setTabOrder(const std::vector<Control*>& order) {
    // The toolkit leaves out a widget that takes no focus now, and a picture button takes
    // it only once it shows: each is lent a policy while its place is set.
    std::vector<std::pair<QWidget*, Qt::FocusPolicy>> lent;
    for (Control* c : order)
        if (QWidget* w = detail::widgetOf(*c); w && w->focusPolicy() == Qt::NoFocus) {
            lent.emplace_back(w, w->focusPolicy());
            w->setFocusPolicy(Qt::TabFocus);
        }
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(detail::widgetOf(*order[i - 1]), detail::widgetOf(*order[i]));
    for (const auto& [w, policy] : lent)
        w->setFocusPolicy(policy);
}

void Window::removeControl(Control& target) {
    if (std::find_if(impl_->controls.begin(), impl_->controls.end(),
                     [&target](const auto& p) { return p.get() == &target; }) == impl_->controls.end())
        return;  // not one of this window's (taken out already)
    // The control and everything inside it, innermost first.
    std::vector<Control*> doomed{&target};
    for (std::size_t i = 0; i < doomed.size(); ++i)
        for (Control* child : doomed[i]->impl().children)
            doomed.push_back(child);
    // Out of its parent at once: the parent's layout and pages no longer reach it.
    if (Control* parent = target.impl().parent) {
        auto& siblings = parent->impl().children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &target), siblings.end());
        target.impl().parent = nullptr;
    }
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        Control* c = *it;
        if (impl_->defaultButton == c)
            impl_->defaultButton = nullptr;
        if (impl_->cancelButton == c)
            impl_->cancelButton = nullptr;
        detail::forgetLabel(*this, *c);
        auto pos = std::find_if(impl_->controls.begin(), impl_->controls.end(),
                                [c](const auto& p) { return p.get() == c; });
        if (pos == impl_->controls.end())
            continue;
        c->removed();
        // Off the screen and out of the window's widgets now; the control no longer knows
        // its widget, so nothing it is still asked to do shows it again.
        QPointer<QWidget> widget = c->impl().widget.data();
        if (widget) {
            detail::unmarkControlWidget(widget);
            widget->hide();
            widget->setParent(nullptr);
            c->impl().widget = nullptr;
        }
        impl_->removed.push_back({std::move(*pos), widget});
        impl_->controls.erase(pos);
    }
    detail::updateAccessibleNames(*this);
    // Never under the handler that asked, nor under one that runs the event loop with
    // the control in its frames (a list sorting while the windows paint).
    // The frame goes only with the window: while it stands, so do the window's parts.
    if (!impl_->removedFreeAsked && impl_->frame) {
        QTimer::singleShot(0, impl_->frame, [frame = QPointer<FrameWidget>(impl_->frame), d = impl_.get()] {
            detail::afterCloseHolds([frame, d] {
                if (frame)
                    d->freeRemoved();
            });
        });
        impl_->removedFreeAsked = true;
    }
}

void Window::renumberSet(const std::string& name) {
    int next = 0;
    for (Control* c : setMembers(name))
        c->impl().index = next++;
}

// --- drops ---------------------------------------------------------------------------

void Window::acceptFileDrop(const std::string& fileType) {
    if (std::find(impl_->accepted.begin(), impl_->accepted.end(), fileType) == impl_->accepted.end())
        impl_->accepted.push_back(fileType);
}

std::vector<std::string> Window::acceptedFileTypes() const { return impl_->accepted; }

bool Window::dropFiles(const std::vector<std::string>& paths) {
    auto items = impl_->acceptedItems(paths);
    if (items.empty() || impl_->closed)
        return false;
    impl_->deliverDrop(std::move(items), static_cast<int>(Qt::CopyAction));
    return true;
}

} // namespace vx
