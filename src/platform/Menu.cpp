#include "platform/Menu_p.h"

#include "platform/Application_p.h"
#include "platform/KeyboardWindow_p.h"
#include "platform/Keyboard_p.h"
#include "platform/Localized.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTextEdit>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace vx {

namespace detail {

struct MenuItemData {
    std::string name;
    std::string text;
    std::string shortcut;
    bool autoEnable = true;
    MenuItemKind kind = MenuItemKind::Plain;
    bool enabled = true;
    bool title = false;
    std::string menuName;
    QKeySequence keys;
    QPointer<QAction> action;            // an item's one action, shown in every window's bar
    std::vector<QPointer<QMenu>> menus;  // a title's menu in each window's bar

};

} // namespace detail

namespace detail {
void releaseMenuToolkitObjects();
} // namespace detail

namespace {

using detail::MenuItemData;
using ItemPtr = std::shared_ptr<MenuItemData>;

struct WindowBar {
    QPointer<QWidget> top;
    QPointer<QMenuBar> bar;
    const Window* owner = nullptr;
    std::vector<QPointer<QShortcut>> shortcuts;
};

struct Model {
    std::vector<std::vector<ItemPtr>> menus;  // [menu][0] is the title
    std::unordered_map<std::string, MenuBar::Handler> appHandlers;
    std::map<const Window*, std::unordered_map<std::string, MenuBar::Handler>> windowHandlers;
    std::map<const Window*, MenuBar::Handler> enablers;
    std::vector<WindowBar> bars;
    QPointer<QWidget> lastActive;
    std::unique_ptr<QObject> actionOwner;
    bool enabling = false;
};

Model& model() {
    static Model m;
    return m;
}

QKeySequence parseShortcut(const std::string& text) {
    if (text.empty())
        return {};
    QString s = QString::fromStdString(text);
    s.replace(QLatin1String("Cmd"), QLatin1String("Ctrl"), Qt::CaseInsensitive);
    s.replace(QLatin1String("Command"), QLatin1String("Ctrl"), Qt::CaseInsensitive);
    s.replace(QLatin1String("Option"), QLatin1String("Alt"), Qt::CaseInsensitive);
    return QKeySequence::fromString(s, QKeySequence::PortableText);
}

bool dispatch(const ItemPtr& item);
void shortcutFired(const std::weak_ptr<MenuItemData>& weak);

// An item's shortcut is its action's own, so that the menu shows it beside the text and
// assistive technologies hear it as the item's key binding, not as part of its name.
// Each window's QShortcut (fillBar) carries the key out, after the enabling pass; the
// action's own binding is limited to the menu bar's focus, which the bar takes only
// while it is walked by the keyboard. A key that reaches the action then is carried out
// as the window's shortcut does (the toolkit hands a key bound twice to one of the two).
class ActionShortcut : public QObject {
public:
    ActionShortcut(QAction* action, std::weak_ptr<MenuItemData> item) : QObject(action), item_(std::move(item)) {
        action->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Shortcut)
            return false;
        shortcutFired(item_);
        return true;
    }

private:
    std::weak_ptr<MenuItemData> item_;
};

QAction* actionFor(const ItemPtr& item) {
    Model& m = model();
    if (item->action)
        return item->action;
    if (!m.actionOwner) {
        m.actionOwner = std::make_unique<QObject>();
        // The actions must go before the toolkit application, whoever made it.
        static bool hooked = false;
        if (!hooked) {
            hooked = true;
            qAddPostRoutine(detail::releaseMenuToolkitObjects);
        }
    }
    auto* a = new QAction(QString::fromStdString(item->text), m.actionOwner.get());
    a->setEnabled(item->enabled);
    a->setMenuRole(QAction::NoRole);
    a->setShortcut(item->keys);
    a->setShortcutContext(Qt::WidgetShortcut);
    a->setAutoRepeat(false);
    new ActionShortcut(a, item);
    std::weak_ptr<MenuItemData> weak = item;
    QObject::connect(a, &QAction::triggered, a, [weak] {
        // The menu was brought up to date when it opened.
        if (ItemPtr it = weak.lock())
            dispatch(it);
    });
    item->action = a;
    return a;
}

void shortcutFired(const std::weak_ptr<MenuItemData>& weak) {
    MenuBar::updateEnabled();
    if (ItemPtr it = weak.lock())
        dispatch(it);
}

// Watches a window that shows the bar so the last active one is known when a tool
// window or dialog is in front.
class ActivationWatcher : public QObject {
public:
    explicit ActivationWatcher(QWidget* top) : QObject(top) { top->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate)
            model().lastActive = qobject_cast<QWidget*>(watched);
        return false;
    }
};

bool isEditKind(MenuItemKind k) {
    return k == MenuItemKind::EditCut || k == MenuItemKind::EditCopy || k == MenuItemKind::EditPaste ||
           k == MenuItemKind::EditClear || k == MenuItemKind::EditSelectAll;
}

// Menu shortcuts win over a text field's own key bindings (Ctrl+E, Ctrl+F ... move the
// cursor in a line edit on this desktop), as the command key's do on the desktop the
// program comes from. The editing items keep the field's native handling.
class MenuKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->isWindow())
            return false;
        const QWidget* top = widget->window();
        const Model& m = model();
        if (std::none_of(m.bars.begin(), m.bars.end(), [top](const WindowBar& b) { return b.top == top; }))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        for (const auto& menu : m.menus)
            for (const auto& item : menu)
                if (!item->keys.isEmpty() && !isEditKind(item->kind) && item->keys == pressed) {
                    event->ignore();
                    return true;  // the field never claims it: the shortcut goes through
                }
        return false;
    }
};

void ensureMenuKeyFilter() {
    static QPointer<MenuKeyFilter> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new MenuKeyFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

// The titles as the bar shows them: a title without a mnemonic of its own gets one, its
// first letter or digit that no title before it took, so that Alt with that key opens
// it ("File" shows as "&File"). The titles' texts stay as given.
std::vector<QString> shownTitles() {
    std::vector<QString> shown;
    QString taken;  // the mnemonic characters given so far, in lower case
    for (const auto& menu : model().menus) {
        const QString text = QString::fromStdString(menu.front()->text);
        int mark = -1;     // the character after a single "&"
        int first = -1;    // the first free letter or digit
        for (int i = 0; i < text.size(); ++i) {
            if (text[i] == u'&') {
                if (i + 1 < text.size() && text[i + 1] != u'&') {
                    mark = i + 1;
                    break;
                }
                ++i;  // "&&" is one "&"
                continue;
            }
            if (first < 0 && text[i].isLetterOrNumber() && !taken.contains(text[i].toLower()))
                first = i;
        }
        if (mark >= 0) {
            taken += text[mark].toLower();
            shown.push_back(text);
        } else if (first >= 0) {
            taken += text[first].toLower();
            shown.push_back(text.left(first) + u'&' + text.mid(first));
        } else {
            shown.push_back(text);
        }
    }
    return shown;
}

void retitleBars() {
    const std::vector<QString> shown = shownTitles();
    const auto& menus = model().menus;
    for (std::size_t i = 0; i < menus.size(); ++i)
        for (auto& qm : menus[i].front()->menus)
            if (qm)
                qm->setTitle(shown[i]);
}

// F10 opens the bar's first menu with its first item current, as Alt with a title's
// letter opens that title's menu.
void openFirstMenu(QMenuBar* bar) {
    if (!bar || !bar->isVisible())
        return;
    for (QAction* title : bar->actions()) {
        QMenu* menu = title->menu();
        if (!menu || !title->isEnabled() || !title->isVisible())
            continue;
        bar->setActiveAction(title);
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->isEnabled() && a->isVisible()) {
                menu->setActiveAction(a);
                break;
            }
        return;
    }
}

void fillBar(WindowBar& wb) {
    Model& m = model();
    const std::vector<QString> titles = shownTitles();
    for (std::size_t t = 0; t < m.menus.size(); ++t) {
        const auto& menu = m.menus[t];
        const ItemPtr& title = menu.front();
        QMenu* qm = wb.bar->addMenu(titles[t]);
        qm->menuAction()->setEnabled(title->enabled);
        title->menus.emplace_back(qm);
        QObject::connect(qm, &QMenu::aboutToShow, qm, [] { MenuBar::updateEnabled(); });
        for (size_t i = 1; i < menu.size(); ++i) {
            const ItemPtr& item = menu[i];
            if (item->kind == MenuItemKind::Separator) {
                qm->addSeparator();
                continue;
            }
            qm->addAction(actionFor(item));
            if (!item->keys.isEmpty()) {
                auto* sc = new QShortcut(item->keys, wb.top);
                sc->setContext(Qt::WindowShortcut);
                sc->setAutoRepeat(false);
                std::weak_ptr<MenuItemData> weak = item;
                QObject::connect(sc, &QShortcut::activated, sc, [weak] { shortcutFired(weak); });
                QObject::connect(sc, &QShortcut::activatedAmbiguously, sc, [weak] { shortcutFired(weak); });
                wb.shortcuts.emplace_back(sc);
            }
        }
    }
}

void clearBar(WindowBar& wb) {
    for (auto& sc : wb.shortcuts)
        delete sc.data();
    wb.shortcuts.clear();
    if (wb.bar) {
        for (QMenu* menu : wb.bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            delete menu;
        wb.bar->clear();
    }
}

void pruneBars() {
    auto& bars = model().bars;
    bars.erase(std::remove_if(bars.begin(), bars.end(), [](const WindowBar& b) { return !b.top || !b.bar; }),
               bars.end());
}

void editCommand(MenuItemKind kind) {
    QWidget* f = detail::keyboardFocusWidget();
    if (!f)
        return;
    if (kind == MenuItemKind::EditClear) {
        if (auto* line = qobject_cast<QLineEdit*>(f)) {
            if (!line->isReadOnly())
                line->del();
        } else if (auto* text = qobject_cast<QTextEdit*>(f)) {
            if (!text->isReadOnly())
                text->textCursor().removeSelectedText();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(f)) {
            if (!plain->isReadOnly())
                plain->textCursor().removeSelectedText();
        }
        return;
    }
    const char* slot = nullptr;
    switch (kind) {
    case MenuItemKind::EditCut: slot = "cut"; break;
    case MenuItemKind::EditCopy: slot = "copy"; break;
    case MenuItemKind::EditPaste: slot = "paste"; break;
    case MenuItemKind::EditSelectAll: slot = "selectAll"; break;
    default: return;
    }
    if (f->metaObject()->indexOfMethod((QByteArray(slot) + "()").constData()) >= 0)
        QMetaObject::invokeMethod(f, slot);
}

bool dispatch(const ItemPtr& item) {
    if (!item->enabled || item->title || item->kind == MenuItemKind::Separator)
        return false;
    Model& m = model();
    MenuBar::Handler handler;
    if (const Window* w = MenuBar::activeWindow()) {
        auto wit = m.windowHandlers.find(w);
        if (wit != m.windowHandlers.end()) {
            auto hit = wit->second.find(item->name);
            if (hit != wit->second.end())
                handler = hit->second;
        }
    }
    if (!handler) {
        auto hit = m.appHandlers.find(item->name);
        if (hit != m.appHandlers.end())
            handler = hit->second;
    }
    if (handler) {
        detail::callGuarded(handler);  // a copy: the handler may rebind or close its window
        return true;
    }
    switch (item->kind) {
    case MenuItemKind::Quit:
        detail::callGuarded([] { closeApplication(0); });
        return true;
    case MenuItemKind::EditCut:
    case MenuItemKind::EditCopy:
    case MenuItemKind::EditPaste:
    case MenuItemKind::EditClear:
    case MenuItemKind::EditSelectAll:
        editCommand(item->kind);
        return true;
    default:
        return false;
    }
}

ItemPtr find(const std::string& name) {
    for (const auto& menu : model().menus)
        for (const auto& item : menu)
            if (item->name == name)
                return item;
    return nullptr;
}

} // namespace

// ---- MenuItem -----------------------------------------------------------------

std::string MenuItem::name() const {
    return data_ ? data_->name : std::string();
}

std::string MenuItem::text() const {
    return data_ ? data_->text : std::string();
}

void MenuItem::setText(const std::string& text) {
    if (!data_)
        return;
    data_->text = text;
    if (data_->title) {
        retitleBars();  // a new text may take or free another title's mnemonic
    } else if (data_->action) {
        data_->action->setText(QString::fromStdString(data_->text));
    }
}

bool MenuItem::enabled() const {
    return data_ && data_->enabled;
}

void MenuItem::setEnabled(bool on) {
    if (!data_)
        return;
    data_->enabled = on;
    if (data_->title) {
        for (auto& qm : data_->menus)
            if (qm)
                qm->menuAction()->setEnabled(on);
    } else if (data_->action) {
        data_->action->setEnabled(on);
    }
}

bool MenuItem::autoEnable() const {
    return data_ && data_->autoEnable;
}

void MenuItem::setAutoEnable(bool on) {
    if (data_)
        data_->autoEnable = on;
}

std::string MenuItem::shortcut() const {
    return data_ ? data_->shortcut : std::string();
}

MenuItemKind MenuItem::kind() const {
    return data_ ? data_->kind : MenuItemKind::Plain;
}

bool MenuItem::isTitle() const {
    return data_ && data_->title;
}

std::string MenuItem::menuName() const {
    return data_ ? data_->menuName : std::string();
}

// ---- MenuBar ------------------------------------------------------------------

void MenuBar::define(std::vector<MenuSpec> menus) {
    Model& m = model();
    pruneBars();
    for (auto& wb : m.bars)
        clearBar(wb);
    for (auto& menu : m.menus)
        for (auto& item : menu)
            delete item->action.data();
    m.menus.clear();
    for (auto& spec : menus) {
        std::vector<ItemPtr> menu;
        auto title = std::make_shared<MenuItemData>();
        title->name = spec.title.name;
        title->text = spec.title.text;
        title->title = true;
        title->autoEnable = false;
        title->menuName = spec.title.name;
        menu.push_back(title);
        for (auto& is : spec.items) {
            auto item = std::make_shared<MenuItemData>();
            item->name = is.name;
            item->text = is.kind == MenuItemKind::Separator ? std::string("-") : is.text;
            item->shortcut = is.shortcut;
            item->keys = parseShortcut(is.shortcut);
            item->autoEnable = is.autoEnable;
            item->kind = is.kind;
            item->enabled = is.autoEnable || is.kind == MenuItemKind::Separator;
            item->menuName = title->name;
            menu.push_back(item);
        }
        m.menus.push_back(std::move(menu));
    }
    for (auto& wb : m.bars)
        fillBar(wb);
}

MenuItem MenuBar::item(const std::string& name) {
    return MenuItem(find(name));
}

std::vector<MenuItem> MenuBar::items() {
    std::vector<MenuItem> all;
    for (const auto& menu : model().menus)
        for (const auto& item : menu)
            all.push_back(MenuItem(item));
    return all;
}

void MenuBar::bind(const std::string& name, Handler handler) {
    auto& handlers = model().appHandlers;
    if (handler)
        handlers[name] = std::move(handler);
    else
        handlers.erase(name);
}

void MenuBar::bind(const Window& window, const std::string& name, Handler handler) {
    auto& handlers = model().windowHandlers[&window];
    if (handler)
        handlers[name] = std::move(handler);
    else
        handlers.erase(name);
}

void MenuBar::unbindWindow(const Window& window) {
    Model& m = model();
    m.windowHandlers.erase(&window);
    m.enablers.erase(&window);
    // Its bar, if it still shows, no longer speaks for it.
    for (auto& wb : m.bars)
        if (wb.owner == &window)
            wb.owner = nullptr;
}

void MenuBar::setWindowEnabler(const Window& window, Handler enabler) {
    auto& enablers = model().enablers;
    if (enabler)
        enablers[&window] = std::move(enabler);
    else
        enablers.erase(&window);
}

void MenuBar::updateEnabled() {
    Model& m = model();
    if (m.enabling)
        return;  // an enabling handler that asks for a pass gets the one running
    m.enabling = true;
    for (const auto& menu : m.menus)
        for (const auto& item : menu)
            if (!item->title && item->kind != MenuItemKind::Separator)
                MenuItem(item).setEnabled(item->autoEnable);
    detail::raiseApplicationEnableMenuItems();
    if (const Window* w = activeWindow()) {
        auto it = m.enablers.find(w);
        if (it != m.enablers.end()) {
            Handler enabler = it->second;
            detail::callGuarded(enabler);
        }
    }
    m.enabling = false;
}

bool MenuBar::choose(const std::string& name) {
    updateEnabled();
    ItemPtr item = find(name);
    return item && dispatch(item);
}

const Window* MenuBar::activeWindow() {
    Model& m = model();
    pruneBars();
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (QWidget* active = detail::keyboardWindow())
            for (const auto& wb : m.bars)
                if (wb.top == active)
                    return wb.owner;
    }
    if (m.lastActive && m.lastActive->isVisible())
        for (const auto& wb : m.bars)
            if (wb.top == m.lastActive)
                return wb.owner;
    return nullptr;
}

namespace detail {

QMenuBar* makeMenuBar(QWidget* topLevel, Window* owner) {
    ensureKeyboardTracker();
    ensureMenuKeyFilter();
    Model& m = model();
    pruneBars();
    WindowBar wb;
    wb.top = topLevel;
    wb.bar = new QMenuBar(topLevel);
    // Assistive technologies hear the bar by a name, as every other control.
    wb.bar->setAccessibleName(QString::fromStdString(localized("MenuBar.acc_menubar", "Main menu")));
    wb.owner = owner;
    new ActivationWatcher(topLevel);
    fillBar(wb);
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), topLevel);
    f10->setContext(Qt::WindowShortcut);
    f10->setAutoRepeat(false);
    QObject::connect(f10, &QShortcut::activated, wb.bar, [bar = wb.bar] { openFirstMenu(bar); });
    m.bars.push_back(wb);
    // The window's bindings go with its screen part.
    QObject::connect(topLevel, &QObject::destroyed, [owner, topLevel] {
        Model& mm = model();
        if (mm.lastActive == topLevel)
            mm.lastActive = nullptr;
        bool stillShown = false;
        for (const auto& b : mm.bars)
            if (b.top && b.top != topLevel && b.owner == owner)
                stillShown = true;
        if (owner && !stillShown) {
            mm.windowHandlers.erase(owner);
            mm.enablers.erase(owner);
        }
        pruneBars();
    });
    return wb.bar;
}

void releaseMenuToolkitObjects() {
    Model& m = model();
    for (auto& wb : m.bars)
        clearBar(wb);
    m.bars.clear();
    for (auto& menu : m.menus)
        for (auto& item : menu) {
            item->action = nullptr;
            item->menus.clear();
        }
    m.actionOwner.reset();
    m.lastActive = nullptr;
}

} // namespace detail

} // namespace vx
