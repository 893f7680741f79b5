/*
 * Counts every beep in a function-local static, and sounds it only when a widget application
 * exists, so windowless tests stay silent.
 */
#include "platform/Beep.h"

#include <QApplication>

namespace vx {

namespace {
int& counter() {
    static int beeps = 0;
    return beeps;
}
} // namespace

void Beep() {
    ++counter();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

int beepCount() {
    return counter();
}

void resetBeepCount() {
    counter() = 0;
}

} // namespace vx
