// What assistive technologies hear of a list's selection. Their layer is active only where
// a screen reader's bus is, so these run under tests/support/run_heard.sh (an X server and
// an accessibility bus, its own ctest entry) and are skipped in the offscreen run.
#include <gtest/gtest.h>

#include "platform/Control_p.h"
#include "platform/ListBox.h"
#include "platform/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTableView>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Heard {
    QAccessible::Event kind;
    int child;
};

// The selection events the list's view sends, in order, while a Hearing lives.
std::vector<Heard>& heard() {
    static std::vector<Heard> events;
    return events;
}
QObject*& heardFrom() {
    static QObject* view = nullptr;
    return view;
}

void hear(QAccessibleEvent* event) {
    if (event->object() == heardFrom() &&
        (event->type() == QAccessible::SelectionAdd || event->type() == QAccessible::SelectionRemove))
        heard().push_back({event->type(), event->child()});
}

class Hearing {
public:
    explicit Hearing(QObject* view) : before_(QAccessible::installUpdateHandler(hear)) {
        heardFrom() = view;
        heard().clear();
    }
    ~Hearing() {
        QAccessible::installUpdateHandler(before_);
        heardFrom() = nullptr;
    }

private:
    QAccessible::UpdateHandler before_;
};

long statusKb(const char* field) {
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::string prefix = std::string(field) + ":";
        while (std::fgets(line, sizeof line, f))
            if (std::string(line).rfind(prefix, 0) == 0) {
                std::sscanf(line + prefix.size(), "%ld", &kb);
                break;
            }
        std::fclose(f);
    }
    return kb;
}

// How far the resident memory rose above its size at the start, at its highest, while
// `step` ran: a change told cell by cell first makes a list of its cells.
long peakRiseKb(const std::function<void()>& step) {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return -1;
    std::fputs("5", f);  // the highest resident size starts again from the present one
    std::fclose(f);
    const long before = statusKb("VmRSS");
    step();
    return statusKb("VmHWM") - before;
}

TEST(ListSelectionHeard, ControlAAndAClickOnManyRowsAreEachAnnouncedOnceWithoutListingTheirCells) {
    if (qEnvironmentVariableIntValue("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != 1)
        GTEST_SKIP() << "no screen reader's bus here: run under tests/support/run_heard.sh";
    // The bridge turns the layer on once the bus has answered.
    for (int turn = 0; turn < 1000 && !QAccessible::isActive(); ++turn) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    ASSERT_TRUE(QAccessible::isActive()) << "the accessibility bus never answered";
    auto window = std::make_shared<vx::Window>();
    window->setSize(800, 550);
    auto& list = window->addControl<vx::ListBox>("tmpField", vx::Rect{20, 20, 520, 298});
    list.setColumnCount(8);
    list.setSelectionType(vx::ListBox::Selection::Multiple);
    constexpr int kRows = 300'000;  // 2.4 million cells: their list alone would take 55 MB
    for (int r = 0; r < kRows; ++r)
        list.AddRow("row");
    list.refresh();
    window->open();
    auto* view = static_cast<QTableView*>(vx::detail::widgetOf(list));
    view->setFocus();
    list.setListIndex(3);
    QApplication::processEvents();
    // Cells are numbered after the row of headings (as the table's interface numbers its
    // children), each row headed by its vertical heading: cell (0, 0) is child 10.
    constexpr int kFirstCell = 1 * (8 + 1) + 0 + 1;

    long rise = 0;
    {
        const Hearing hearing(view);
        rise = peakRiseKb([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
            QApplication::sendEvent(view, &press);
        });
        EXPECT_EQ(list.SelCount(), kRows);
        ASSERT_EQ(heard().size(), 1u);
        EXPECT_EQ(heard()[0].kind, QAccessible::SelectionAdd);
        EXPECT_EQ(heard()[0].child, kFirstCell);
    }
    if (rise >= 0) {
        EXPECT_LT(rise, 16 * 1024) << "Control+A listed the selection's cells";
    }

    {
        // A click on one row takes every other row out of the selection.
        const Hearing hearing(view);
        rise = peakRiseKb([&] { list.setListIndex(7); });
        EXPECT_EQ(list.SelCount(), 1);
        ASSERT_EQ(heard().size(), 1u);
        EXPECT_EQ(heard()[0].kind, QAccessible::SelectionRemove);
        EXPECT_EQ(heard()[0].child, kFirstCell);
    }
    if (rise >= 0) {
        EXPECT_LT(rise, 16 * 1024) << "clearing the selection listed its cells";
    }
    window->close();
}

} // namespace
