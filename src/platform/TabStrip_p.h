#pragma once
// Platform-internal: the Qt tab bar behind TabStrip.

#include "platform/Picture.h"

#include <QAbstractButton>
#include <QTabBar>

#include <functional>
#include <string>

namespace vx {

// The small close box a tab may carry; drawn as the style draws tab close buttons.
class TabCloseBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit TabCloseBox(QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
};

class TabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TabBar(QWidget* parent = nullptr);

    // Called with the tab under a mouse press (-1 for the empty part of the strip),
    // before the bar acts on the press.
    std::function<void(int tab)> onMouseDown;
    // Called with the current tab when the keyboard reaches or moves along the bar, so
    // that a tab chosen without the mouse is the one the tab commands act on.
    std::function<void(int tab)> onKeyChoice;
    // Called when the close box of a tab is clicked.
    std::function<void(int tab)> onCloseBox;

    // Gives tab `index` a close box (or takes it away).
    void setCloseBox(int index, bool on);
    bool hasCloseBox(int index) const;
    TabCloseBox* closeBox(int index) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    ButtonPosition closeSide() const;
};

} // namespace vx
