/*
 * Keeps one process-wide record of the application cursor and mirrors it onto Qt's override-cursor
 * stack, pushing a single entry there. setAppCursor pushes on the first call and replaces the top
 * entry on later calls, and resetAppCursor pops only while a cursor is recorded. Without a
 * QApplication, only the record changes, so appCursor and appCursorSet still report the shape.
 */
#include "platform/Cursor_p.h"

#include <QApplication>
#include <QCursor>

namespace vx {

namespace {
struct CursorState {
    bool set = false;
    CursorShape shape = CursorShape::Arrow;
};
CursorState& state() {
    static CursorState s;
    return s;
}
bool haveGui() {
    // qobject_cast gives null both when no application exists and when it is only a
    // QCoreApplication, where Qt's cursor calls cannot be used.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}
} // namespace

namespace detail {
Qt::CursorShape toQtCursor(CursorShape shape) {
    switch (shape) {
    case CursorShape::Arrow: return Qt::ArrowCursor;
    case CursorShape::Watch: return Qt::WaitCursor;
    case CursorShape::Hand: return Qt::PointingHandCursor;
    case CursorShape::SplitterEastWest: return Qt::SplitHCursor;
    case CursorShape::IBeam: return Qt::IBeamCursor;
    }
    // Reached only for a value outside the listed enumerators.
    return Qt::ArrowCursor;
}
} // namespace detail

void setAppCursor(CursorShape shape) {
    CursorState& s = state();
    if (haveGui()) {
        // Qt's override cursors stack; ours do not, so the previous one is replaced.
        if (s.set)
            QApplication::changeOverrideCursor(QCursor(detail::toQtCursor(shape)));
        else
            QApplication::setOverrideCursor(QCursor(detail::toQtCursor(shape)));
    }
    s.set = true;
    s.shape = shape;
}

void resetAppCursor() {
    CursorState& s = state();
    if (!s.set)
        return;
    if (haveGui())
        QApplication::restoreOverrideCursor();
    s.set = false;
    s.shape = CursorShape::Arrow;
}

CursorShape appCursor() {
    return state().shape;
}

bool appCursorSet() {
    return state().set;
}

} // namespace vx
