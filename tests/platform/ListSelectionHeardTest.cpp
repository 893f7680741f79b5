// What assistive technologies hear of a list's selection and sort. Their layer is active only where
// a screen reader's bus is, so these run under tests/support/run_heard.sh (an X server and
// an accessibility bus, its own ctest entry) and are skipped in the offscreen run.
#include <gtest/gtest.h>

#include "platform/Control_p.h"
#include "platform/ListBox.h"
#include "platform/Window.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTableView>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Heard {
    QAccessible::Event kind;
    int child;
    QString description;  // of a child whose description changed, as the bridge reads it
    bool operator==(const Heard&) const = default;
};

void PrintTo(const Heard& h, std::ostream* out) {
    *out << "{" << int(h.kind) << ", " << h.child << ", \"" << h.description.toStdString() << "\"}";
}

// The selection and description events the list's view sends, in order, while a Hearing
// lives.
std::vector<Heard>& heard() {
    static std::vector<Heard> events;
    return events;
}
QObject*& heardFrom() {
    static QObject* view = nullptr;
    return view;
}

void hear(QAccessibleEvent* event) {
    if (event->object() != heardFrom())
        return;
    if (event->type() == QAccessible::SelectionAdd || event->type() == QAccessible::SelectionRemove)
        heard().push_back({event->type(), event->child(), {}});
    if (event->type() == QAccessible::DescriptionChanged) {
        QAccessibleInterface* told = event->accessibleInterface();
        heard().push_back({event->type(), event->child(), told ? told->text(QAccessible::Description) : "?"});
    }
}

// A window with a list, once the accessibility bus has answered; skipped where there is
// none (the offscreen run).
class HeardList : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIntValue("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != 1)
            GTEST_SKIP() << "no screen reader's bus here: run under tests/support/run_heard.sh";
        // The bridge turns the layer on once the bus has answered.
        for (int turn = 0; turn < 1000 && !QAccessible::isActive(); ++turn) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        ASSERT_TRUE(QAccessible::isActive()) << "the accessibility bus never answered";
        window = std::make_shared<vx::Window>();
        window->setSize(800, 550);
        list = &window->addControl<vx::ListBox>("tmpField", vx::Rect{20, 20, 520, 298});
        vxtest::checkListModel(*list);
    }
    void TearDown() override {
        if (window && !window->isClosed())
            window->close();
    }

    std::shared_ptr<vx::Window> window;
    vx::ListBox* list = nullptr;
};
class ListSelectionHeard : public HeardList {};
class ListSortHeard : public HeardList {};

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

TEST_F(ListSelectionHeard, ControlAAndAClickOnManyRowsAreEachAnnouncedOnceWithoutListingTheirCells) {
    vx::ListBox& list = *this->list;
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

// A sort asked from the keyboard is told as the headings it changes: the heading sorted
// by, then the one that no longer is, each with its description as the bridge reads it.
TEST_F(ListSortHeard, ASortIsToldByTheDescriptionsOfTheHeadingsItChanges) {
    vx::ListBox& list = *this->list;
    list.setColumnCount(2);
    list.setHeading(0, "Name");
    list.setHeading(1, "Size");
    for (const char* n : {"b", "c", "a"})
        list.AddRow(n);
    window->open();
    auto* view = static_cast<QTableView*>(vx::detail::widgetOf(list));
    view->setFocus();
    QApplication::processEvents();
    auto sortBy = [&](Qt::Key key) {
        const Hearing hearing(view);
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(view, &press);
        QApplication::processEvents();
        return heard();
    };
    // Headings are numbered after the corner of the row headings: column 0 is child 1.
    constexpr auto kTold = QAccessible::DescriptionChanged;
    EXPECT_EQ(sortBy(Qt::Key_1), (std::vector<Heard>{{kTold, 1, "sorted ascending"}}));
    EXPECT_EQ(list.Cell(0, 0), "a");
    EXPECT_EQ(sortBy(Qt::Key_1), (std::vector<Heard>{{kTold, 1, "sorted descending"}}));
    EXPECT_EQ(sortBy(Qt::Key_2), (std::vector<Heard>{{kTold, 2, "sorted ascending"}, {kTold, 1, ""}}));
}

} // namespace

// A screen reader reaches a heading two ways: as a child of the table, and as the column
// heading of one of its cells (what the bridge hands out for the table's column header).
// Both are the same heading: one description of the sort, one action that sorts.
TEST_F(ListSortHeard, TheTablesColumnHeaderIsTheHeadingItsChildIs) {
    vx::ListBox& list = *this->list;
    list.setColumnCount(3);
    for (int c = 0; c < 3; ++c)
        list.setHeading(c, std::string(1, char('A' + c)));
    for (const char* n : {"b", "c", "a"})
        list.AddRow(n);
    window->open();
    auto* view = static_cast<QTableView*>(vx::detail::widgetOf(list));
    QApplication::processEvents();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(table && table->tableInterface());

    auto viaCell = [&](int column) -> QAccessibleInterface* {
        QAccessibleInterface* cell = table->tableInterface()->cellAt(0, column);
        if (!cell || !cell->tableCellInterface())
            return nullptr;
        const QList<QAccessibleInterface*> headings = cell->tableCellInterface()->columnHeaderCells();
        return headings.isEmpty() ? nullptr : headings.first();
    };
    auto actions = [](QAccessibleInterface* heading) {
        QAccessibleActionInterface* a = heading->actionInterface();
        return a ? a->actionNames().join(QLatin1Char(',')).toStdString() : std::string("(no actions)");
    };
    auto expectSameHeadings = [&](const char* when) {
        for (int column = 0; column < 3; ++column) {
            SCOPED_TRACE(std::string(when) + ", column " + std::to_string(column));
            QAccessibleInterface* child = table->child(column + 1);  // after the corner
            QAccessibleInterface* header = viaCell(column);
            ASSERT_TRUE(child && header);
            EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
            EXPECT_EQ(header->text(QAccessible::Name).toStdString(), child->text(QAccessible::Name).toStdString());
            EXPECT_EQ(header->text(QAccessible::Description).toStdString(),
                      child->text(QAccessible::Description).toStdString());
            EXPECT_EQ(actions(header), actions(child));
            // Asked again, the same object: nothing new is made for each question.
            EXPECT_EQ(viaCell(column), header);
        }
    };

    expectSameHeadings("unsorted");
    table->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    ASSERT_EQ(table->child(1)->text(QAccessible::Description), "sorted ascending");
    expectSameHeadings("sorted by the first column");
    // The column header's own action sorts, as the heading's does.
    QAccessibleActionInterface* press = viaCell(1) ? viaCell(1)->actionInterface() : nullptr;
    ASSERT_TRUE(press);
    press->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    EXPECT_EQ(table->child(2)->text(QAccessible::Description), "sorted ascending");
    expectSameHeadings("sorted by the second column");
}
