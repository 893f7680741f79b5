/*
 * Keeps a list of tabs in step with a Qt tab bar and, once a page panel is attached, with that
 * panel's pages, one page per tab at the same index. TabBar reports mouse presses, keyboard
 * choices and close-box clicks through std::function hooks. The TabStrip constructor points those
 * hooks at its Private state, and the destructor clears them because the bar is held through a
 * QPointer and is not owned by the strip. While the strip adds or removes tabs itself it raises
 * `quiet`, which keeps currentChanged from showing a page mid-change, and then it shows the
 * current page once it has finished.
 */
#include "platform/TabStrip.h"

#include "platform/Control_p.h"
#include "platform/Controls.h"
#include "platform/Exceptions.h"
#include "platform/Picture_p.h"
#include "platform/TabStrip_p.h"

#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>

#include <vector>

namespace vx {

// ---------------------------------------------------------------- Qt side

TabCloseBox::TabCloseBox(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip(QStringLiteral("Close Tab"));
    setAccessibleName(QStringLiteral("Close Tab"));
    // Sizes the box to the style's close indicator before the tab bar lays it out.
    resize(sizeHint());
}

QSize TabCloseBox::sizeHint() const {
    // Polishing first lets the style apply its settings to this widget before the metrics are
    // read.
    ensurePolished();
    const int w = style()->pixelMetric(QStyle::PM_TabCloseIndicatorWidth, nullptr, this);
    const int h = style()->pixelMetric(QStyle::PM_TabCloseIndicatorHeight, nullptr, this);
    return {w, h};
}

void TabCloseBox::enterEvent(QEnterEvent* e) {
    // paintEvent's raised look depends on underMouse(), so hovering in or out needs a repaint.
    update();
    QAbstractButton::enterEvent(e);
}

void TabCloseBox::leaveEvent(QEvent* e) {
    update();
    QAbstractButton::leaveEvent(e);
}

void TabCloseBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    opt.state |= QStyle::State_AutoRaise;
    // Hovering draws the box raised, but not while it is pressed (sunken) or checked.
    if (isEnabled() && underMouse() && !isChecked() && !isDown())
        opt.state |= QStyle::State_Raised;
    if (isDown())
        opt.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_IndicatorTabClose, &opt, &p, this);
}

TabBar::TabBar(QWidget* parent) : QTabBar(parent) {
    setTabsClosable(false);  // close boxes are per tab, see setCloseBox
    setMovable(false);
    setExpanding(false);
    setUsesScrollButtons(true);
    // Captions are short already (20 characters and "..."): cut further they say nothing.
    setElideMode(Qt::ElideNone);
    // When the current tab is removed, the tab to its right becomes current, and that is the page
    // removeTab then shows.
    setSelectionBehaviorOnRemove(QTabBar::SelectRightTab);
}

QTabBar::ButtonPosition TabBar::closeSide() const {
    // Every lookup of a box uses this same side, so setCloseBox and closeBox always find the same
    // button.
    return QTabBar::ButtonPosition(style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, this));
}

void TabBar::setCloseBox(int index, bool on) {
    const ButtonPosition side = closeSide();
    // Repeating a request does nothing, so turning a box on twice never gives a tab two boxes.
    if (on == hasCloseBox(index))
        return;
    if (!on) {
        // The old box is taken off the tab before it is deleted.
        QWidget* old = tabButton(index, side);
        setTabButton(index, side, nullptr);
        delete old;
        return;
    }
    auto* box = new TabCloseBox(this);
    // The index is looked up at click time rather than captured, because indexes shift: a box made
    // for tab 3 sits at tab 2 once tab 1 is removed.
    connect(box, &QAbstractButton::clicked, this, [this, box] {
        const ButtonPosition s = closeSide();
        for (int i = 0; i < count(); ++i)
            if (tabButton(i, s) == box) {
                if (onCloseBox)
                    onCloseBox(i);
                return;
            }
    });
    setTabButton(index, side, box);
}

bool TabBar::hasCloseBox(int index) const { return closeBox(index) != nullptr; }

TabCloseBox* TabBar::closeBox(int index) const {
    return qobject_cast<TabCloseBox*>(tabButton(index, closeSide()));
}

void TabBar::mousePressEvent(QMouseEvent* e) {
    // Runs before the base class acts on the press, so actionTab is already set when
    // currentChanged fires; tabAt gives -1 for the empty part of the strip.
    if (onMouseDown)
        onMouseDown(tabAt(e->position().toPoint()));
    QTabBar::mousePressEvent(e);
}

void TabBar::keyPressEvent(QKeyEvent* e) {
    // The base class moves the selection first, so currentIndex is already the tab the key chose.
    QTabBar::keyPressEvent(e);
    if (onKeyChoice && currentIndex() >= 0)
        onKeyChoice(currentIndex());
}

void TabBar::focusInEvent(QFocusEvent* e) {
    QTabBar::focusInEvent(e);
    // Only Tab or Backtab focus counts as a keyboard choice; a mouse press already reported its
    // tab.
    const bool byKeyboard = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    if (byKeyboard && onKeyChoice && currentIndex() >= 0)
        onKeyChoice(currentIndex());
}

// ---------------------------------------------------------------- TabStrip

struct TabStrip::Private {
    struct Tab {
        std::string caption;
        std::string kind;
        PicturePtr icon;
    };

    QPointer<TabBar> bar;
    PagePanel* panel = nullptr;
    std::vector<Tab> tabs;
    int actionTab = -1;
    // A counter, so nested raises and lowers balance.
    int quiet = 0;  // > 0 while the strip changes the bar itself

    void showCurrentPage() {
        // The pageCount bound skips showing when the panel has fewer pages than the bar has tabs.
        if (panel && bar && bar->currentIndex() >= 0 && bar->currentIndex() < panel->pageCount())
            panel->setValue(bar->currentIndex());
    }
    void checkIndex(int index) const {
        if (index < 0 || index >= int(tabs.size()))
            throw OutOfBoundsException("tab " + std::to_string(index));
    }
};

namespace {

QString plainCaption(const std::string& caption) {
    QString t = detail::toQ(caption);
    // "Save & Load" becomes "Save && Load", so the ampersand is shown instead of underlining the
    // L.
    t.replace('&', QStringLiteral("&&"));  // captions are plain text, not mnemonics
    return t;
}

QIcon iconOf(const PicturePtr& picture) {
    // A null picture or empty pixmap gives an empty icon, and the tab shows none.
    if (!picture || picture->impl().pixmap.isNull())
        return {};
    return QIcon(picture->impl().pixmap);
}

} // namespace

TabStrip::TabStrip(Window& owner) : Control(owner), p_(std::make_unique<Private>()) {
    auto* bar = new TabBar();
    p_->bar = bar;
    bar->onMouseDown = [this](int tab) { p_->actionTab = tab; };
    bar->onKeyChoice = [this](int tab) { p_->actionTab = tab; };
    bar->onCloseBox = [this](int tab) { removeTab(tab); };
    // The bar is the context object, so the connection ends with the bar.
    QObject::connect(bar, &QTabBar::currentChanged, bar, [this](int) {
        if (!p_->quiet)
            p_->showCurrentPage();
    });
    detail::attachWidget(*this, bar);
}

TabStrip::~TabStrip() {
    if (p_->bar) {
        p_->bar->onMouseDown = nullptr;
        p_->bar->onKeyChoice = nullptr;
        p_->bar->onCloseBox = nullptr;
        QObject::disconnect(p_->bar, &QTabBar::currentChanged, p_->bar, nullptr);
    }
}

void TabStrip::attachPanel(PagePanel& panel) { p_->panel = &panel; }

int TabStrip::appendTab(const std::string& caption, PicturePtr icon, bool closeBox, const std::string& kind) {
    if (!p_->bar)
        throw NilObjectException("tab strip");
    TabBar& bar = *p_->bar;
    int index = 0;
    {
        // The bar may make the first added tab current and emit currentChanged before the panel
        // has the page.
        ++p_->quiet;
        p_->tabs.push_back({caption, kind, icon});
        index = bar.addTab(iconOf(icon), plainCaption(caption));
        bar.setCloseBox(index, closeBox);
        --p_->quiet;
    }
    // The page is appended after the tab, so a PanelPageAdded handler finds both at the same
    // index.
    if (p_->panel) {
        p_->panel->appendPage();
        detail::fire(PanelPageAdded, *this, *p_->panel, index);
    }
    if (index < tabCount()) {  // a handler may have removed it again
        ++p_->quiet;
        // Selection is done quietly and the page is then shown explicitly, so the page appears
        // even when the index was already current and currentChanged does not fire.
        bar.setCurrentIndex(index);
        --p_->quiet;
        p_->showCurrentPage();
    }
    return index;
}

void TabStrip::removeTab(int index) {
    if (detail::ask(false, CancelRemoveTab, *this, index))
        return;
    // Unlike the accessors, an out-of-range index is ignored here rather than thrown.
    if (index < 0 || index >= tabCount() || !p_->bar)
        return;
    {
        ++p_->quiet;
        // The record and the bar tab go together so indexes stay aligned; the page is shown only
        // after the panel has dropped its page too.
        p_->tabs.erase(p_->tabs.begin() + index);
        p_->bar->removeTab(index);
        --p_->quiet;
    }
    if (p_->panel && index < p_->panel->pageCount())
        p_->panel->removePage(index);
    p_->showCurrentPage();
    // With actionTab 4, removing tab 2 makes it 3 (same tab), and removing tab 4 makes it -1.
    if (p_->actionTab == index)
        p_->actionTab = -1;
    else if (p_->actionTab > index)
        --p_->actionTab;
    // Raised last, once the tabs, the pages and actionTab all agree.
    detail::fire(TabRemoved, *this, index);
}

int TabStrip::tabCount() const { return int(p_->tabs.size()); }

std::string TabStrip::kind(int index) const {
    p_->checkIndex(index);
    return p_->tabs[std::size_t(index)].kind;
}

std::string TabStrip::caption(int index) const {
    p_->checkIndex(index);
    return p_->tabs[std::size_t(index)].caption;
}

void TabStrip::setCaption(int index, const std::string& caption) {
    p_->checkIndex(index);
    p_->tabs[std::size_t(index)].caption = caption;
    if (p_->bar)
        p_->bar->setTabText(index, plainCaption(caption));
}

PicturePtr TabStrip::icon(int index) const {
    p_->checkIndex(index);
    return p_->tabs[std::size_t(index)].icon;
}

bool TabStrip::hasCloseBox(int index) const {
    p_->checkIndex(index);
    return p_->bar && p_->bar->hasCloseBox(index);
}

// Also -1 once the bar has been destroyed.
int TabStrip::currentIndex() const { return p_->bar ? p_->bar->currentIndex() : -1; }

void TabStrip::setCurrentIndex(int index) {
    p_->checkIndex(index);
    // Not quiet, so currentChanged shows the page; choosing the tab that is already current
    // changes nothing.
    if (p_->bar)
        p_->bar->setCurrentIndex(index);
}

int TabStrip::currentActionTab() const { return p_->actionTab; }

bool TabStrip::clickCloseBox(int index) {
    p_->checkIndex(index);
    TabCloseBox* box = p_->bar ? p_->bar->closeBox(index) : nullptr;
    if (!box)
        return false;
    // click() emits clicked, which reaches removeTab through onCloseBox, so CancelRemoveTab is
    // asked as for a user's click; true is returned even if the handler keeps the tab.
    box->click();
    return true;
}

} // namespace vx
