#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace vx {

namespace {
QScreen* primary() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::primaryScreen();
}
} // namespace

ScreenSize mainScreenSize() {
    if (QScreen* s = primary()) {
        const QRect g = s->geometry();
        if (g.width() > 0 && g.height() > 0)
            return {g.width(), g.height()};
    }
    return {1024, 768};
}

int mainScreenDepth() {
    if (QScreen* s = primary())
        if (s->depth() > 0)
            return s->depth();
    return 32;
}

} // namespace vx
