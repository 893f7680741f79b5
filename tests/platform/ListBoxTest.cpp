#include <gtest/gtest.h>

#include "platform/Application.h"
#include "platform/Application_p.h"
#include "platform/Control_p.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/ListBox.h"
#include "platform/ListModel_p.h"
#include "platform/ListView_p.h"
#include "platform/Memory.h"
#include "platform/OrderedWork.h"
#include "platform/Picture_p.h"
#include "platform/RowDisposal_p.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "support/ReusedAddress.h"
#include "support/TestSupport.h"
#include "support/ThreadSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QMouseEvent>

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

using vx::ListBox;

namespace {

class ListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<vx::Window>();
        window->setSize(800, 550);
        list = &window->addControl<ListBox>("tmpField", vx::Rect{20, 20, 520, 298},
                                            vx::LockLeft | vx::LockTop | vx::LockRight | vx::LockBottom);
        vxtest::checkListModel(*list);
        window->open();
    }
    void TearDown() override {
        if (window && !window->isClosed())
            window->close();
    }

    QTableView& view() const { return *static_cast<QTableView*>(vx::detail::widgetOf(*list)); }

    std::vector<std::string> column(int c) const {
        std::vector<std::string> out;
        for (int r = 0; r < list->ListCount(); ++r)
            out.push_back(list->Cell(r, c));
        return out;
    }

    // The rows' numbers, as column 0 labels them, in their present order.
    std::vector<int> labels() const {
        std::vector<int> out;
        for (const std::string& label : column(0))
            out.push_back(std::stoi(label));
        return out;
    }

    // The rows' numbers after a sort by `c` in `direction`.
    std::vector<int> sortedLabels(int c, int direction) {
        list->setSortedColumn(c);
        list->setColumnSortDirection(c, direction);
        list->Sort();
        return labels();
    }

    std::shared_ptr<vx::Window> window;
    ListBox* list = nullptr;
};

// A left click as the user makes it: press and release at `pos`.
void click(QWidget* target, QPoint pos) {
    const QPointF local(pos), global(target->mapToGlobal(pos));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

double numberAtStart(std::string_view s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

} // namespace

// The block that holds a row's texts: random writes of every length, in any order,
// must read back as a plain map of strings would.
TEST(ListRowTextsTest, MatchesAReferenceUnderRandomWrites) {
    std::mt19937 rng(7);
    vx::BlockArena arena;
    vx::RowTexts texts, before;
    std::vector<std::string_view> recent;
    std::map<int, std::string> expected;  // slot = 2 * column + (tag ? 1 : 0)
    for (int step = 0; step < 3000; ++step) {
        const int column = int(rng() % 12);
        const bool tag = rng() % 2;
        // Now and then a text too long for 16-bit offsets.
        const std::size_t length = step % 500 == 250 ? 70'000 : rng() % 5 == 0 ? 0 : rng() % 40;
        std::string value(length, char('a' + step % 26));
        if (tag)
            texts.setTag(column, value);
        else
            texts.setText(column, value);
        expected[2 * column + (tag ? 1 : 0)] = value;
        if (step % 97 == 0) {
            // Now and then the whole row is written at once into the arena, as a row
            // filled cell by cell is when the next row comes (the parts may stop after
            // a text); later writes move it back to a block of its own.
            std::vector<std::string> parts(std::size_t(expected.rbegin()->first + 1));
            for (const auto& [slot, text] : expected)
                parts[std::size_t(slot)] = text;
            // Every other time a row before it holds the same values: the long ones are
            // then shared with that row's copies, and must stay readable after both
            // rows change.
            if (step % 2 == 0)
                before.assign(parts, arena, &recent);
            texts.assign(parts, arena, &recent);
            before.setText(int(rng() % 12), "changed");
        }
        for (int c = 0; c < 13; ++c) {
            const auto t = expected.find(2 * c), g = expected.find(2 * c + 1);
            ASSERT_EQ(texts.text(c), t == expected.end() ? "" : t->second) << "step " << step << " col " << c;
            ASSERT_EQ(texts.tag(c), g == expected.end() ? "" : g->second) << "step " << step << " col " << c;
        }
    }
}

// The rows' records while the first chunk grows (its records move) and past the end of
// a chunk: each keeps what it carries, and clearing ends every record, so that what
// they shared (a picture) is let go, and the store can be filled again.
TEST(ListRowStoreTest, RecordsKeepWhatTheyCarryAcrossGrowthAndChunks) {
    auto picture = vx::picture_internal::makePicture(QImage(4, 4, QImage::Format_ARGB32));
    vx::RowStore store;
    const std::size_t n = vx::RowStore::kChunkRows + 3000;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < n; ++i) {
            vx::ListRow& r = store.emplace_back();
            r.checks = uint32_t(i);
            if (i % 1000 == 0) {
                r.picture = picture;
                r.texts.setText(1, "row " + std::to_string(i));  // a block of its own, on the heap
            }
        }
        ASSERT_EQ(store.size(), n);
        EXPECT_EQ(picture.use_count(), long(1 + (n + 999) / 1000));
        std::size_t seen = 0;
        for (const vx::ListRow& r : store) {
            ASSERT_EQ(r.checks, uint32_t(seen));
            const bool marked = seen % 1000 == 0;
            ASSERT_EQ(r.picture == picture, marked) << seen;
            ASSERT_EQ(r.texts.text(1), marked ? "row " + std::to_string(seen) : "") << seen;
            ++seen;
        }
        EXPECT_EQ(seen, n);
        store.clear();
        EXPECT_EQ(store.size(), 0u);
        EXPECT_EQ(picture.use_count(), 1);
    }
}

TEST_F(ListFixture, RowsCarryCellsTagsPicturesAndChecksAndReportBadIndexes) {
    list->setColumnCount(3);
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const vx::PicturePtr pic = vx::picture_internal::makePicture(image);
    ASSERT_TRUE(pic);
    EXPECT_EQ(list->AddRow("a"), 0);
    EXPECT_EQ(list->AddRow("b"), 1);
    list->setCell(1, 2, "<b>two</b>");
    list->setCellTag(1, 0, "/path/b");
    list->setRowPicture(1, pic);
    list->InsertRow(0, "first");
    EXPECT_EQ(list->LastIndex(), 0);
    EXPECT_EQ(column(0), (std::vector<std::string>{"first", "a", "b"}));
    EXPECT_EQ(list->Cell(2, 2), "<b>two</b>");
    EXPECT_EQ(list->CellTag(2, 0), "/path/b");
    EXPECT_EQ(list->CellTag(2, 1), "");  // unset reads as empty
    EXPECT_EQ(list->RowPicture(2).get(), pic.get());
    EXPECT_EQ(list->RowPicture(1), nullptr);

    EXPECT_THROW(list->Cell(3, 0), vx::OutOfBoundsException);
    EXPECT_THROW(list->Cell(0, 3), vx::OutOfBoundsException);
    EXPECT_THROW(list->setCell(-1, 0, "x"), vx::OutOfBoundsException);

    list->RemoveRow(1);
    EXPECT_EQ(column(0), (std::vector<std::string>{"first", "b"}));
    list->DeleteAllRows();
    EXPECT_EQ(list->ListCount(), 0);
    EXPECT_EQ(list->LastIndex(), -1);
}

TEST_F(ListFixture, AppendedRowsReachTheViewInOneBatchWhenTheEventLoopRuns) {
    QAbstractItemModel* model = view().model();
    int inserts = 0;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    for (int i = 0; i < 500; ++i)
        list->setCell(list->AddRow("row " + std::to_string(i)), 0, "row " + std::to_string(i));
    EXPECT_EQ(list->ListCount(), 500);
    EXPECT_EQ(inserts, 0);
    QApplication::processEvents();
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(model->rowCount(), 500);
    EXPECT_EQ(model->data(model->index(499, 0)).toString(), "row 499");

    // Rows added soon after a report follow in a later batch, or at once on refresh.
    list->AddRow("more");
    list->refresh();
    EXPECT_EQ(model->rowCount(), 501);
    list->AddRow("last");
    QElapsedTimer waited;
    waited.start();
    while (model->rowCount() < 502 && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(model->rowCount(), 502);
}

TEST_F(ListFixture, ListIndexIsTheLowestSelectedRowAndChangeFires) {
    for (int i = 0; i < 8; ++i)
        list->AddRow(std::to_string(i));
    int changes = 0;
    list->Change = [&](ListBox&) { ++changes; };

    EXPECT_EQ(list->ListIndex(), -1);
    list->setSelectionType(ListBox::Selection::Multiple);
    list->setSelected(5, true);
    list->setSelected(2, true);
    list->setSelected(6, true);
    EXPECT_EQ(list->ListIndex(), 2);
    EXPECT_EQ(list->SelCount(), 3);
    EXPECT_TRUE(list->Selected(5));
    EXPECT_FALSE(list->Selected(3));
    EXPECT_GE(changes, 3);

    list->setSelected(2, false);
    EXPECT_EQ(list->ListIndex(), 5);

    list->setSelectionType(ListBox::Selection::Single);
    list->setListIndex(7);
    EXPECT_EQ(list->ListIndex(), 7);
    EXPECT_EQ(list->SelCount(), 1);
    list->setSelected(1, true);  // single selection: the new row replaces the old
    EXPECT_EQ(list->ListIndex(), 1);
    EXPECT_EQ(list->SelCount(), 1);

    changes = 0;
    list->DeleteAllRows();
    EXPECT_EQ(list->ListIndex(), -1);
    EXPECT_EQ(changes, 1);
}

// A selection taken in one go and read afterwards a stretch at a time, after a sort has
// moved its rows; its rows removed in one step later: the rows left keep their order,
// their selection, the current row and the top row shown. Once rows have been removed
// (their places may hold other rows since), only rows that still read as taken go.
TEST_F(ListFixture, CopiedSelectionIsFoundAgainAndRemovedInOneStep) {
    const vx::PicturePtr folder = std::make_shared<vx::Picture>();
    list->setColumnCount(3);
    list->setSelectionType(ListBox::Selection::Multiple);
    for (int i = 0; i < 300; ++i) {
        const int r = list->AddRow(std::to_string(i));
        if (i % 2)
            list->setCellTag(r, 0, "h" + std::to_string(i));
        list->setCell(r, 2, "/a/long/path/shared/by/every/row/");
        if (i % 3 == 0)
            list->setRowPicture(r, folder);
    }
    for (int r = 10; r < 200; ++r)
        list->setSelected(r, true);
    list->setSelected(250, true);
    list->AddRow("300");  // not yet on the screen, not selected
    EXPECT_THROW(list->CopySelectedRows({{3, false}}), vx::OutOfBoundsException);
    vx::ListRowCopy copy = list->CopySelectedRows({{0, false}, {0, true}, {2, false}}, 11);
    ASSERT_EQ(copy.size(), 190u);
    EXPECT_EQ(copy.copied(), 0u);

    // A sort moves every row; the values are read from the rows taken all the same.
    list->SortKey = [](ListBox& l, int row, int, double& key) {
        key = -std::stod(l.Cell(row, 0));
        return true;
    };
    list->setSortedColumn(0);
    list->Sort();
    while (copy.copied() < copy.size())
        ASSERT_TRUE(list->CopyRowValues(copy, 7));
    std::vector<int> taken;
    for (std::size_t i = 0; i < copy.size(); ++i) {
        const int n = std::stoi(std::string(copy.part(i, 0)));
        taken.push_back(n);
        EXPECT_EQ(copy.part(i, 1), n % 2 ? "h" + std::to_string(n) : "");
        EXPECT_EQ(copy.part(i, 2), "/a/long/path/shared/by/every/row/");
        EXPECT_EQ(copy.picture(i), n % 3 == 0 ? folder.get() : nullptr);
    }
    std::vector<int> expectTaken;
    for (int n = 11; n < 200; ++n)
        expectTaken.push_back(n);
    expectTaken.push_back(250);
    EXPECT_EQ(taken, expectTaken);

    // Row "200", not taken, is selected and current; the view shows row "180" on top.
    view().selectionModel()->setCurrentIndex(view().model()->index(100, 0), QItemSelectionModel::NoUpdate);
    list->setSelected(100, true);
    QApplication::processEvents();
    list->setScrollPosition(120);
    QApplication::processEvents();
    ASSERT_EQ(list->Cell(list->ScrollPosition(), 0), "180");
    int changes = 0;
    list->Change = [&](ListBox&) { ++changes; };

    // The taken rows with an even number go.
    std::vector<bool> which(copy.size());
    std::set<int> removed;
    for (std::size_t i = 0; i < copy.size(); ++i)
        if ((which[i] = taken[i] % 2 == 0))
            removed.insert(taken[i]);
    EXPECT_EQ(list->RemoveCopiedRows(copy, which), removed.size());
    EXPECT_GE(changes, 1);
    const auto expectedRows = [&] {
        std::vector<int> out;
        for (int n = 300; n >= 0; --n)
            if (!removed.count(n))
                out.push_back(n);
        return out;
    };
    EXPECT_EQ(labels(), expectedRows());
    std::set<int> selected, expectSelected = {10, 200};
    for (int r = 0; r < list->ListCount(); ++r)
        if (list->Selected(r))
            selected.insert(std::stoi(list->Cell(r, 0)));
    for (int n = 11; n < 200; n += 2)
        expectSelected.insert(n);
    EXPECT_EQ(selected, expectSelected);
    EXPECT_EQ(list->SelCount(), int(expectSelected.size()));
    QApplication::processEvents();
    EXPECT_EQ(list->Cell(view().currentIndex().row(), 0), "200");
    EXPECT_EQ(list->Cell(list->ScrollPosition(), 0), "179");  // "180" went

    // Rows were removed: a copy taken before can no longer be read, and its rows go only
    // where they still read as taken. Row "21" was changed; new rows took the places of
    // removed ones ("300", then "250").
    vx::ListRowCopy unread = list->CopySelectedRows({{0, false}});
    ASSERT_EQ(list->Cell(0, 0), "300");
    list->RemoveRow(0);
    EXPECT_FALSE(list->CopyRowValues(unread, 10));
    for (int r = 0; r < list->ListCount(); ++r)
        if (list->Cell(r, 0) == "21")
            list->setCell(r, 0, "changed");
    list->AddRow("new");
    list->AddRow("new2");
    std::fill(which.begin(), which.end(), true);
    EXPECT_EQ(list->RemoveCopiedRows(copy, which), std::size_t(expectSelected.size() - 3));  // 10 and 200 untaken
    std::vector<std::string> left = column(0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "changed"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), "new"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), "new2"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), "10"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), "13"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "250"), 0);  // removed the first time

    // A copy of another list's rows takes nothing here.
    auto& other = window->addControl<ListBox>("other", vx::Rect{0, 0, 10, 10});
    other.AddRow("1");
    other.setListIndex(0);
    const vx::ListRowCopy foreign = other.CopySelectedRows({{0, false}});
    ASSERT_EQ(foreign.size(), 1u);
    const int count = list->ListCount();
    EXPECT_EQ(list->RemoveCopiedRows(foreign, {true}), 0u);
    EXPECT_EQ(list->ListCount(), count);
}

// A copy knows its list by identity: once the list has gone, a list made later in the
// very memory its rows had held (as a tab opened after another was closed may be) reads
// nothing of the copy and removes nothing, whether it has more rows than the copy's
// places or fewer.
TEST_F(ListFixture, CopyOfAGoneListIsRefusedByAListMadeWhereItLay) {
    for (const int newRows : {300, 3}) {
        SCOPED_TRACE(std::to_string(newRows) + " rows in the new list");
        auto& first = window->addControl<ListBox>("first", vx::Rect{0, 0, 100, 100});
        first.setSelectionType(ListBox::Selection::Multiple);
        for (int i = 0; i < 300; ++i)
            first.AddRow("old " + std::to_string(i));
        for (int r = 100; r < 299; ++r)
            first.setSelected(r, true);
        const vx::ListRowCopy copy = first.CopySelectedRows({{0, false}});
        ASSERT_EQ(copy.size(), 199u);
        EXPECT_TRUE(first.IsSourceOf(copy));
        const QAbstractItemModel* rows = static_cast<QTableView*>(vx::detail::widgetOf(first))->model();
        vxtest::reuseAddressOnce(rows, sizeof(vx::ListModel));
        window->removeControl(first);
        QCoreApplication::sendPostedEvents();  // the list is freed on the next turn
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        auto& second = window->addControl<ListBox>("second", vx::Rect{0, 0, 100, 100});
        vxtest::stopReusingAddresses();
        ASSERT_EQ(static_cast<QTableView*>(vx::detail::widgetOf(second))->model(), rows);
        for (int i = 0; i < newRows; ++i)
            second.AddRow("new " + std::to_string(i));
        EXPECT_FALSE(second.IsSourceOf(copy));
        EXPECT_EQ(second.RemoveCopiedRows(copy, std::vector<bool>(copy.size(), true)), 0u);
        EXPECT_EQ(second.ListCount(), newRows);
        // The first list read it whole before it went; the second writes nothing into it.
        EXPECT_EQ(copy.copied(), copy.size());
        EXPECT_EQ(copy.part(0, 0), "old 100");
        vx::ListRowCopy& reading = const_cast<vx::ListRowCopy&>(copy);
        EXPECT_FALSE(second.CopyRowValues(reading, 1000));
        EXPECT_EQ(copy.part(0, 0), "old 100");
        window->removeControl(second);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A heading's click sorts on the next turn, outside the click's own handling; a
// termination (SIGTERM, the end of the session) handled while that sort paints is carried
// out once the sort has returned: the close would otherwise free the list under it.
TEST_F(ListFixture, ATerminationWhileAHeadingsSortPaintsWaitsForTheSortToReturn) {
    vx::Application app;
    list->setColumnCount(2);
    const int n = 4096;  // past the first slice's 1,024 rows, after which the windows paint
    for (int i = 0; i < n; ++i) {
        list->AddRow(std::to_string(i));
        list->setCell(i, 1, std::to_string(n - i));
    }
    // The first row asked about asks for the termination, to be handled as the windows
    // paint, and holds the sort past its first slice.
    bool held = false, sorting = false;
    bool asked = false, askedWhileSorting = false, closedWhileSorting = false;
    list->PinnedRow = [&](ListBox&, int) {
        sorting = true;
        if (!std::exchange(held, true)) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&] {
                    asked = true;
                    askedWhileSorting = list->Cell(0, 1) != "1";
                    app.terminate();
                    closedWhileSorting = app.closing() || window->isClosed();
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return false;
    };
    QHeaderView* heading = view().horizontalHeader();
    click(heading->viewport(), QPoint(heading->sectionViewportPosition(1) + 5, heading->height() / 2));
    EXPECT_FALSE(sorting);
    ASSERT_TRUE(vxtest::waitFor([&] { return asked; }, 10));
    EXPECT_TRUE(askedWhileSorting);
    EXPECT_FALSE(closedWhileSorting);
    EXPECT_TRUE(app.terminating());
    EXPECT_EQ(list->SortedColumn(), 1);
    EXPECT_EQ(list->Cell(0, 1), "1");
    EXPECT_TRUE(vxtest::waitFor([&] { return app.closing(); }, 10));
    EXPECT_TRUE(window->isClosed());
}

// A list taken out of its window while a handler that runs the event loop still uses it
// (a tab closed by an assistive technology's action, which comes as a posted event, while
// the tab's list sorts or a message box about it waits) stays whole until that handler
// has returned: the sort goes on asking its key callback about the rows, the handler
// reads the list afterwards. No lookup finds it from the removal on, and it is freed on
// a later turn.
TEST_F(ListFixture, AListTakenOutUnderAHandlerRunningTheEventLoopIsFreedOnlyOnceItHasReturned) {
    vx::Application app;  // whose close the handlers hold
    enum class Under { ItsOwnSort, AMessageBox };
    for (const Under under : {Under::ItsOwnSort, Under::AMessageBox}) {
        SCOPED_TRACE(under == Under::ItsOwnSort ? "its own sort" : "a message box");
        if (window)
            window->close();
        SetUp();
        list->setColumnCount(2);
        const int n = 4096;  // past the first slice's 1,024 rows, after which the windows paint
        for (int i = 0; i < n; ++i) {
            list->AddRow(std::to_string(i));
            list->setCell(i, 1, std::to_string(n - i));
        }
        ListBox* taken = list;
        const auto removeLater = [&] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { window->removeControl(*taken); }, Qt::QueuedConnection);
        };
        const QPointer<QTableView> shown(&view());
        bool gone = false;
        int keysAfter = 0;
        if (under == Under::ItsOwnSort) {
            list->SortKey = [&](ListBox& l, int row, int column, double& key) {
                key = numberAtStart(l.Cell(row, column));
                if (row == 0 && !gone) {
                    removeLater();
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the windows paint
                }
                gone = window->findControl("tmpField") == nullptr;
                keysAfter += gone ? 1 : 0;
                return true;
            };
            list->setSortedColumn(1);
            list->Sort();
            EXPECT_EQ(list->Cell(0, 1), "1");
        } else {
            const vx::detail::CloseHold hold;
            removeLater();
            QEventLoop loop;  // as a message box waits
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
            gone = window->findControl("tmpField") == nullptr;
            EXPECT_EQ(list->ListCount(), n);
            EXPECT_EQ(list->Cell(n - 1, 1), "1");
        }
        EXPECT_TRUE(gone);
        if (under == Under::ItsOwnSort) {
            EXPECT_GT(keysAfter, 0);
        }
        EXPECT_TRUE(shown);
        list = nullptr;
        EXPECT_TRUE(vxtest::waitFor([&] { return shown.isNull(); }, 10));
    }
}

namespace {
// The ways a user presses a column heading.
enum class Way { Click, Key, Action };
const struct {
    Way way;
    const char* name;
} kPressWays[] = {
    {Way::Click, "clicked"},
    {Way::Key, "Control and the column's number"},
    {Way::Action, "an assistive technology's press action"},
};
} // namespace

// A heading's press runs on a later turn, so a list can be taken out of its window between
// the press and its sort (an assistive technology's press, then the tab closed): the list
// nobody sees any more is not sorted, nor asked about the press, and no longer offers it.
TEST_F(ListFixture, AHeadingPressedBeforeTheListIsTakenOutDoesNotSortIt) {
    for (const auto& w : kPressWays) {
        SCOPED_TRACE(w.name);
        if (window)
            window->close();
        SetUp();
        list->setColumnCount(2);
        for (int i = 0; i < 100; ++i)
            list->AddRow(std::to_string(100 - i));
        int pressed = 0, keys = 0;
        list->HeaderPressed = [&](ListBox&, int) {
            ++pressed;
            return false;
        };
        list->SortKey = [&](ListBox& l, int row, int column, double& key) {
            ++keys;
            key = numberAtStart(l.Cell(row, column));
            return true;
        };
        QApplication::processEvents();
        const QPointer<QTableView> shown(&view());
        QHeaderView* header = shown->horizontalHeader();
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(shown);
        ASSERT_NE(table, nullptr);
        QAccessibleInterface* heading = table->child(1);  // after the corner of the row headings
        ASSERT_NE(heading, nullptr);
        ASSERT_NE(heading->actionInterface(), nullptr);
        switch (w.way) {
        case Way::Click:
            click(header->viewport(), QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
            break;
        case Way::Key: {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier, "1");
            QApplication::sendEvent(shown, &key);
            break;
        }
        case Way::Action:
            heading->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            break;
        }
        window->removeControl(*list);
        list = nullptr;  // freed on a later turn
        EXPECT_TRUE(heading->actionInterface()->actionNames().isEmpty());
        EXPECT_TRUE(vxtest::waitFor([&] { return shown.isNull(); }, 10));
        EXPECT_EQ(pressed, 0);
        EXPECT_EQ(keys, 0);
    }
}

// A selection taken is a selection kept: a list about to lose rows (one removed, the
// list emptied, rows removed by another copy, the list itself gone, its window closed and
// gone) first reads whole the copies taken from it that are still being read, as they
// stood; a copy that stopped reading is left as it is.
TEST_F(ListFixture, AListLosingRowsFirstReadsWholeTheCopiesStillReading) {
    enum class Loss { RowRemoved, Emptied, OtherCopyRemoved, ListGone, WindowGone, StoppedReading };
    const struct {
        Loss loss;
        const char* name;
    } losses[] = {
        {Loss::RowRemoved, "a row removed"},
        {Loss::Emptied, "the list emptied"},
        {Loss::OtherCopyRemoved, "the rows of another copy removed"},
        {Loss::ListGone, "the list gone"},
        {Loss::WindowGone, "its window closed and gone"},
        {Loss::StoppedReading, "a copy that stopped reading, the list emptied"},
    };
    for (const auto& l : losses) {
        const Loss loss = l.loss;
        SCOPED_TRACE(l.name);
        if (window)
            window->close();
        SetUp();
        list->setSelectionType(ListBox::Selection::Multiple);
        for (int i = 0; i < 300; ++i)
            list->AddRow("row " + std::to_string(i));
        for (int r = 100; r < 300; ++r)
            list->setSelected(r, true);
        vx::ListRowCopy copy = list->CopySelectedRows({{0, false}});
        ASSERT_TRUE(list->CopyRowValues(copy, 7));
        list->setListIndex(0);
        const vx::ListRowCopy other = list->CopySelectedRows({{0, false}});
        switch (loss) {
        case Loss::RowRemoved:
            list->RemoveRow(150);
            break;
        case Loss::Emptied:
            list->DeleteAllRows();
            break;
        case Loss::OtherCopyRemoved:
            ASSERT_EQ(list->RemoveCopiedRows(other, {true}), 1u);
            break;
        case Loss::ListGone:
            window->removeControl(*list);
            list = nullptr;
            break;
        case Loss::WindowGone: {
            const QPointer<QTableView> view(&this->view());
            window->close();
            window.reset();
            list = nullptr;
            ASSERT_TRUE(vxtest::waitFor([&] { return view.isNull(); }, 10));
            break;
        }
        case Loss::StoppedReading:
            copy.stopReading();
            EXPECT_FALSE(list->CopyRowValues(copy, 1000));
            list->DeleteAllRows();
            EXPECT_EQ(copy.copied(), 7u);
            continue;
        }
        ASSERT_EQ(copy.copied(), copy.size());
        for (std::size_t i = 0; i < copy.size(); ++i)
            ASSERT_EQ(copy.part(i, 0), "row " + std::to_string(100 + i));
    }
}

// Sorting: the callback decides where it answers, texts elsewhere; equal keys keep
// their order in both directions even when the callback calls both orders "less"; the
// pinned row stays on top; rows take their tags, pictures, checks and selection along.
TEST_F(ListFixture, SortUsesTheCallbackWhereItAnswersAndTextsElsewhere) {
    list->setColumnCount(2);
    const char* names[] = {"b", "C", "a", "d"};
    const char* sizes[] = {"100", "9", "10", "-5"};
    for (int i = 0; i < 4; ++i) {
        list->AddRow(names[i]);
        list->setCellTag(i, 1, sizes[i]);
    }
    int calls = 0;
    list->CompareRows = [&](ListBox& l, int a, int b, int c, int& result) {
        ++calls;
        EXPECT_EQ(result, 0);
        if (c != 1)
            return false;
        result = numberAtStart(l.CellTagView(a, 1)) > numberAtStart(l.CellTagView(b, 1)) ? 1 : -1;
        return true;
    };
    list->setSortedColumn(1);
    list->setColumnSortDirection(1, 1);
    list->Sort();
    EXPECT_GT(calls, 0);
    EXPECT_EQ(column(0), (std::vector<std::string>{"d", "C", "a", "b"}));
    list->setColumnSortDirection(1, -1);
    list->Sort();
    EXPECT_EQ(column(0), (std::vector<std::string>{"b", "a", "C", "d"}));

    list->setSortedColumn(0);  // the callback declines: the list's text order, any case
    list->setColumnSortDirection(0, 1);
    list->Sort();
    EXPECT_EQ(column(0), (std::vector<std::string>{"a", "b", "C", "d"}));
}

TEST_F(ListFixture, EqualKeysKeepTheirOrderInBothDirections) {
    list->setColumnCount(2);
    for (int i = 0; i < 1000; ++i) {
        list->AddRow(std::to_string(i));
        list->setCellTag(i, 1, "42");
    }
    // Answers -1 for both orders of an equal pair, as a "greater or else less" rule does.
    list->CompareRows = [](ListBox& l, int a, int b, int, int& result) {
        result = numberAtStart(l.CellTagView(a, 1)) > numberAtStart(l.CellTagView(b, 1)) ? 1 : -1;
        return true;
    };
    std::vector<std::string> original = column(0);
    list->setSortedColumn(1);
    for (int direction : {1, -1, 0}) {
        list->setColumnSortDirection(1, direction);
        list->Sort();
        EXPECT_EQ(column(0), original) << "direction " << direction;
    }
    // A callback that leaves equal rows at 0 keeps them too.
    list->CompareRows = [](ListBox&, int, int, int, int&) { return true; };
    list->setColumnSortDirection(1, -1);
    list->Sort();
    EXPECT_EQ(column(0), original);
}

// Large lists with many ties, long shared beginnings, case variants, signed zeros and
// NaN keys: the list's own text order and numeric keys give the order of a stable sort
// by the same rule, in both directions.
TEST_F(ListFixture, LargeSortsMatchAStableSortByTheSameRule) {
    list->setColumnCount(3);
    std::mt19937 rng(11);
    const int n = 70000;  // enough for the texts to be ordered on several threads
    std::vector<std::string> texts(static_cast<std::size_t>(n)), folders(texts.size());
    std::vector<double> keys(std::size_t(n), 0.0);
    const double special[] = {0.0, -0.0, std::nan(""), -1e300, 1e300, -2.5, 7};
    for (int i = 0; i < n; ++i) {
        std::string t = rng() % 4 ? "/home/Someone/Pictures/" : "";
        for (int k = int(rng() % 12); k > 0; --k)
            t += "aAbB/z"[rng() % 6];
        texts[std::size_t(i)] = t;
        // Column 2: every text begins with the same long folder, some end there.
        folders[std::size_t(i)] = "/Volumes/Backup disk/Photos/" + t.substr(std::min<std::size_t>(t.size(), 23));
        keys[std::size_t(i)] = rng() % 3 ? special[rng() % 7] : double(int(rng() % 200) - 100) / 4;
        list->AddRow(std::to_string(i));
        list->setCell(i, 1, t);
        list->setCell(i, 2, folders[std::size_t(i)]);
    }
    list->SortKey = [&](ListBox& l, int row, int column, double& key) {
        if (column != 0)
            return false;
        key = keys[std::size_t(std::stoi(std::string(l.CellView(row, 0))))];
        return true;
    };
    for (int column : {0, 1, 2})
        for (int direction : {1, -1}) {
            std::vector<int> expected = labels();
            auto rank = [&](int a, int b) {
                if (column > 0) {
                    const auto& t = column == 1 ? texts : folders;
                    return ListBox::CompareTexts(t[std::size_t(a)], t[std::size_t(b)]) * direction < 0;
                }
                auto number = [&](int i) { return std::isnan(keys[std::size_t(i)]) ? -HUGE_VAL : keys[std::size_t(i)]; };
                return direction > 0 ? number(a) < number(b) : number(a) > number(b);
            };
            std::stable_sort(expected.begin(), expected.end(), rank);
            EXPECT_EQ(sortedLabels(column, direction), expected) << "column " << column << " direction " << direction;
        }
}

// Columns whose texts a sample of the rows (every other row of these) misses: the copies
// the sort orders outgrow the block the sample asked for many times over, and the sort
// goes on in further blocks as large as it needs, in both directions.
TEST_F(ListFixture, TextSortsOutgrowTheSampleOfTheirTexts) {
    const int n = 4096;  // the sample reads the even rows
    const struct {
        const char* what;
        std::function<std::string(int row, std::mt19937& rng)> text;
    } cases[] = {
        {"every unseen row long, the rows told apart at the end",
         [](int row, std::mt19937& rng) {
             return row % 2 ? std::string(2990, 'p') + std::to_string(rng() % 5000) : std::to_string(rng() % 100);
         }},
        {"a few unseen texts longer than a block",
         [](int row, std::mt19937& rng) {
             return row % 100 == 1 ? std::string(70'000, char('a' + rng() % 3)) + std::to_string(rng() % 50)
                                   : std::to_string(rng() % 100);
         }},
    };
    list->setColumnCount(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list->DeleteAllRows();
        std::mt19937 rng(3);
        std::vector<std::string> texts;
        for (int i = 0; i < n; ++i) {
            texts.push_back(c.text(i, rng));
            list->AddRow(std::to_string(i));
            list->setCell(i, 1, texts.back());
        }
        for (int direction : {1, -1}) {
            std::vector<int> expected = labels();
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                return ListBox::CompareTexts(texts[std::size_t(a)], texts[std::size_t(b)]) * direction < 0;
            });
            std::vector<int> got;
            EXPECT_NO_THROW(got = sortedLabels(1, direction));
            EXPECT_EQ(got, expected) << "direction " << direction;
        }
    }
}

// A process at its thread limit: none of the sort's threads can start (the one that
// makes its arrays, those that read the texts' keys, those that touch fresh pages), each
// refusal is logged under the thread's name, and the sort is made on the calling thread
// instead, with the same order.
TEST_F(ListFixture, SortsWhenNoThreadCanStart) {
    list->setColumnCount(2);
    std::mt19937 rng(5);
    const int n = 70000;  // large enough for every kind of thread the sort uses
    std::vector<std::string> texts(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Some 9 MB of copies: fresh memory enough for the page touching to share out.
        texts[std::size_t(i)] = "/data/" + std::to_string(rng() % 5000) + "/" + std::string(120, char('a' + rng() % 3));
        list->AddRow(std::to_string(i));
        list->setCell(i, 1, texts[std::size_t(i)]);
    }
    std::vector<int> expected = labels();
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        return ListBox::CompareTexts(texts[std::size_t(a)], texts[std::size_t(b)]) < 0;
    });
    std::vector<int> got;
    std::string log;
    {
        vxtest::ThreadStartCheck refuse(vxtest::refuseThreadStart);
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(got = sortedLabels(1, 1));
        log = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(got, expected);
    for (const char* thread : {" vx-sort failed", " vx-sort-part failed", " vx-pages failed"})
        EXPECT_NE(log.find(thread), std::string::npos) << thread << " in\n" << log;
}

// Rows removed, inserted, added and edited between sorts: every row keeps its own
// cells, and a sort's callback that reads other rows than the one it is asked about
// reads them where they stand.
TEST_F(ListFixture, RowsChangedBetweenSortsKeepTheirCellsAndSortsSeeTheRowsAsTheyStand) {
    list->setColumnCount(3);
    struct Row {
        std::string label, text, value;
    };
    std::vector<Row> model;  // the list as it should read
    std::mt19937 rng(5);
    int made = 0;
    auto fresh = [&] {
        const int i = made++;
        return Row{"r" + std::to_string(i), std::string(1, "bAaC"[rng() % 4]) + std::to_string(rng() % 50),
                   std::to_string(int(rng() % 20))};
    };
    auto fill = [&](int r, const Row& row) {
        list->setCell(r, 1, row.text);
        list->setCellTag(r, 2, row.value);
    };
    for (int i = 0; i < 2000; ++i) {
        model.push_back(fresh());
        fill(list->AddRow(model.back().label), model.back());
    }
    bool neighbourSeen = true;
    list->SortKey = [&](ListBox& l, int row, int column, double& key) {
        if (column != 2)
            return false;
        const int other = row ^ 1;
        if (other < l.ListCount() && l.Cell(other, 0) != model[std::size_t(other)].label)
            neighbourSeen = false;
        key = std::stod(l.CellTag(row, 2));
        return true;
    };
    // Column 0 orders by the same numbers through a comparison; column 1 is left to
    // the texts once by the comparison's refusal and once without a comparison.
    list->CompareRows = [&](ListBox& l, int a, int b, int column, int& result) {
        if (column != 0)
            return false;
        for (int row : {a ^ 1, b ^ 1})
            if (row < l.ListCount() && l.Cell(row, 0) != model[std::size_t(row)].label)
                neighbourSeen = false;
        result = std::stod(l.CellTag(a, 2)) > std::stod(l.CellTag(b, 2)) ? 1 : -1;
        return true;
    };
    auto sortBy = [&](int column, int direction) {
        auto before = [&](const Row& a, const Row& b) {
            if (column != 1)
                return std::stod(a.value) * direction < std::stod(b.value) * direction;
            return ListBox::CompareTexts(a.text, b.text) * direction < 0;
        };
        std::vector<Row> sorted = model;
        std::stable_sort(sorted.begin(), sorted.end(), before);
        list->setSortedColumn(column);
        list->setColumnSortDirection(column, direction);
        list->Sort();
        model = std::move(sorted);
    };
    for (int round = 0; round < 18; ++round) {
        for (int k = 0; k < 150; ++k) {
            const int n = int(model.size());
            switch (rng() % 4) {
            case 0: {
                const int r = int(rng() % unsigned(n));
                list->RemoveRow(r);
                model.erase(model.begin() + r);
                break;
            }
            case 1: {
                const int r = int(rng() % unsigned(n + 1));
                const Row row = fresh();
                list->InsertRow(r, row.label);
                fill(r, row);
                model.insert(model.begin() + r, row);
                break;
            }
            case 2:
                model.push_back(fresh());
                fill(list->AddRow(model.back().label), model.back());
                break;
            default: {
                const int r = int(rng() % unsigned(n));
                model[std::size_t(r)].text = "e" + std::to_string(k);
                list->setCell(r, 1, model[std::size_t(r)].text);
                break;
            }
            }
        }
        // Sorting in both columns' both directions, by keys and by texts, from every
        // order the changes above leave.
        const int column = round % 3;
        list->SortsByText = nullptr;
        if (round % 2)
            list->SortsByText = [](ListBox&, int c) { return c == 1; };
        sortBy(column, round % 4 < 2 ? 1 : -1);
        ASSERT_EQ(list->ListCount(), int(model.size()));
        for (int r = 0; r < list->ListCount(); ++r) {
            const Row& want = model[std::size_t(r)];
            ASSERT_EQ(list->Cell(r, 0), want.label) << "round " << round << " row " << r;
            ASSERT_EQ(list->Cell(r, 1), want.text) << want.label;
            ASSERT_EQ(list->CellTag(r, 2), want.value) << want.label;
        }
    }
    EXPECT_TRUE(neighbourSeen);
}

// Something changes the rows, or takes the list away, while a sort lets the windows
// paint: the sort notices it, lets go of its arrays, and orders the rows again as they
// then stand, without painting; a sort started meanwhile has the last word; a list gone
// is left alone. For each kind of sort (its own text order, a key callback, a
// comparison callback), each change is posted before the sort and runs at its first
// paint.
TEST_F(ListFixture, RowsChangedWhileASortPaintsAreOrderedAsTheyThenStand) {
    enum class Kind { Text, Key, Comparison };
    // The rows stand in the order of the sort started second: that sort moves no row,
    // yet it has the last word.
    enum class Change { RowAdded, RowRemoved, AllRowsDeleted, WindowClosed, CellSet, SortTheOtherWay,
                        SortTheOtherWayFindsItsOrder };
    const struct {
        Kind kind;
        const char* name;
    } kinds[] = {
        {Kind::Text, "the list's text order"},
        {Kind::Key, "a key callback"},
        {Kind::Comparison, "a comparison callback"},
    };
    const struct {
        Change change;
        const char* name;
    } changes[] = {
        {Change::RowAdded, "a row added"},
        {Change::RowRemoved, "a row removed"},
        {Change::AllRowsDeleted, "every row deleted"},
        {Change::WindowClosed, "the window closed"},
        {Change::CellSet, "a cell set"},
        {Change::SortTheOtherWay, "a sort the other way"},
        {Change::SortTheOtherWayFindsItsOrder, "a sort the other way that finds the rows in its order"},
    };
    const int n = 4096;  // past the first slice's 1,024 rows, after which the windows paint
    for (const auto& k : kinds)
        for (const auto& c : changes) {
            const Kind kind = k.kind;
            const Change change = c.change;
            SCOPED_TRACE(testing::Message() << "sorted by " << k.name << ", " << c.name << " as it paints");
            if (!window) {
                SetUp();
            }
            list->DeleteAllRows();
            list->setColumnCount(2);
            std::mt19937 rng(9);
            std::vector<std::string> texts;  // by label
            for (int i = 0; i < n; ++i)
                texts.push_back(std::to_string(rng() % 500));  // many ties
            // How the sort started last orders two texts, ascending.
            auto before = [&](const std::string& a, const std::string& b) {
                return kind == Kind::Text ? ListBox::CompareTexts(a, b) < 0 : std::stoi(a) < std::stoi(b);
            };
            if (change == Change::SortTheOtherWayFindsItsOrder)
                std::stable_sort(texts.begin(), texts.end(), [&](const auto& a, const auto& b) { return before(b, a); });
            for (int i = 0; i < n; ++i) {
                list->AddRow(std::to_string(i));
                list->setCell(i, 1, texts[std::size_t(i)]);
            }
            list->SortKey = nullptr;
            list->CompareRows = nullptr;
            if (kind == Kind::Key)
                list->SortKey = [](ListBox& l, int row, int, double& key) {
                    key = numberAtStart(l.CellView(row, 1));
                    return true;
                };
            if (kind == Kind::Comparison)
                list->CompareRows = [](ListBox& l, int a, int b, int, int& result) {
                    const double x = numberAtStart(l.CellView(a, 1)), y = numberAtStart(l.CellView(b, 1));
                    result = x < y ? -1 : x > y ? 1 : 0;
                    return true;
                };
            // The first row asked about holds the sort past its first slice, so that it
            // paints at the slice's end at the latest.
            bool held = false;
            list->PinnedRow = [&](ListBox&, int) {
                if (!std::exchange(held, true))
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                return false;
            };
            const QPointer<QTableView> view(&this->view());
            bool changed = false;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&] {
                    changed = true;
                    switch (change) {
                    case Change::RowAdded:
                        texts.push_back("250");
                        list->AddRow(std::to_string(n));
                        list->setCell(n, 1, texts.back());
                        break;
                    case Change::RowRemoved:
                        list->RemoveRow(7);
                        break;
                    case Change::AllRowsDeleted:
                        list->DeleteAllRows();
                        break;
                    case Change::WindowClosed:
                        window->close();
                        window.reset();
                        list = nullptr;
                        // The window layer lets go of it on its next turn.
                        {
                            QElapsedTimer waited;
                            waited.start();
                            while (!view.isNull() && waited.elapsed() < 10'000)
                                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                        }
                        break;
                    case Change::CellSet:
                        texts[3] = "0";
                        list->setCell(3, 1, texts[3]);
                        break;
                    case Change::SortTheOtherWay:
                    case Change::SortTheOtherWayFindsItsOrder:
                        list->setColumnSortDirection(1, -1);
                        list->Sort();
                        break;
                    }
                },
                Qt::QueuedConnection);
            list->setColumnSortDirection(1, 1);
            list->setSortedColumn(1);
            ASSERT_NO_THROW(list->Sort());
            EXPECT_TRUE(changed) << "the change waited for the sort's end";

            // The rows as they stand once the change is made, in their order, sorted
            // stably the way the sort started last asked.
            std::vector<int> expected;
            for (int i = 0; i < n; ++i)
                expected.push_back(i);
            if (change == Change::RowAdded)
                expected.push_back(n);
            if (change == Change::RowRemoved)
                expected.erase(expected.begin() + 7);
            if (change == Change::AllRowsDeleted || change == Change::WindowClosed)
                expected.clear();
            const bool descending = change == Change::SortTheOtherWay || change == Change::SortTheOtherWayFindsItsOrder;
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                const std::string& x = texts[std::size_t(a)];
                const std::string& y = texts[std::size_t(b)];
                return descending ? before(y, x) : before(x, y);
            });
            if (change == Change::WindowClosed) {
                EXPECT_TRUE(view.isNull());
                continue;
            }
            EXPECT_EQ(list->ListCount(), int(expected.size()));
            EXPECT_EQ(view->model()->rowCount(), int(expected.size()));
            EXPECT_EQ(labels(), expected);
            list->PinnedRow = nullptr;
        }
}

TEST_F(ListFixture, PinnedParentRowStaysFirstAndRowsKeepWhatTheyCarry) {
    list->setColumnCount(3);
    list->setColumnType(2, ListBox::CellKind::CheckBox);
    list->setSelectionType(ListBox::Selection::Multiple);
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const vx::PicturePtr folder = vx::picture_internal::makePicture(image);
    const char* names[] = {"m", "..:<--", "z", "a", "q"};
    const char* sizes[] = {"30", "", "-9", "7", "12"};
    for (int i = 0; i < 5; ++i) {
        list->AddRow(names[i]);
        list->setCellTag(i, 1, sizes[i]);
        list->setCellTag(i, 0, std::string("tag-") + names[i]);
    }
    list->setRowPicture(3, folder);  // "a"
    list->setCellCheck(2, 2, true);  // "z"
    list->setSelected(4, true);      // "q"
    list->PinnedRow = [](ListBox& l, int row) { return l.CellView(row, 0) == "..:<--"; };
    list->CompareRows = [](ListBox& l, int a, int b, int, int& result) {
        const double x = numberAtStart(l.CellTagView(a, 1)), y = numberAtStart(l.CellTagView(b, 1));
        if (x != y)
            result = x > y ? 1 : -1;
        return true;
    };
    list->setSortedColumn(1);
    list->setColumnSortDirection(1, 1);
    list->Sort();
    EXPECT_EQ(column(0), (std::vector<std::string>{"..:<--", "z", "a", "q", "m"}));
    list->setColumnSortDirection(1, -1);
    list->Sort();
    EXPECT_EQ(column(0), (std::vector<std::string>{"..:<--", "m", "q", "a", "z"}));

    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(list->CellTag(r, 0), "tag-" + list->Cell(r, 0));
    EXPECT_EQ(list->RowPicture(3).get(), folder.get());
    EXPECT_TRUE(list->CellCheck(4, 2));
    EXPECT_FALSE(list->CellCheck(3, 2));
    EXPECT_EQ(list->ListIndex(), 2);
    EXPECT_EQ(list->SelCount(), 1);

    // The text columns pin the row too, against the callback's own answer.
    list->CompareRows = nullptr;
    list->setSortedColumn(0);
    list->setColumnSortDirection(0, -1);
    list->Sort();
    EXPECT_EQ(column(0), (std::vector<std::string>{"..:<--", "z", "q", "m", "a"}));
}

// Many separate selected rows, and the current one, move with their rows.
TEST_F(ListFixture, SelectedRowsStaySelectedThroughSorts) {
    list->setSelectionType(ListBox::Selection::Multiple);
    const int n = 40;
    for (int i = 0; i < n; ++i)
        list->AddRow(std::string(1, char('a' + i * 7 % n % 26)) + std::to_string(i));
    QApplication::processEvents();
    view().selectionModel()->setCurrentIndex(view().model()->index(7, 0), QItemSelectionModel::NoUpdate);
    const std::string current = list->Cell(7, 0);
    for (int i = 0; i < n; i += 3)
        list->setSelected(i, true);
    std::vector<std::string> chosen;
    for (int i = 0; i < n; i += 3)
        chosen.push_back(list->Cell(i, 0));
    for (int direction : {1, -1}) {
        list->setSortedColumn(0);
        list->setColumnSortDirection(0, direction);
        list->Sort();
        std::vector<std::string> selected;
        for (int r = 0; r < n; ++r)
            if (list->Selected(r))
                selected.push_back(list->Cell(r, 0));
        std::sort(selected.begin(), selected.end());
        std::sort(chosen.begin(), chosen.end());
        EXPECT_EQ(selected, chosen) << "direction " << direction;
        EXPECT_EQ(list->Cell(view().currentIndex().row(), 0), current);
    }
}

TEST_F(ListFixture, AFailingCallbackLeavesTheRowsAsTheyWere) {
    for (const char* n : {"c", "a", "b"})
        list->AddRow(n);
    list->CompareRows = [](ListBox&, int, int, int, int&) -> bool { throw std::runtime_error("boom"); };
    list->setSortedColumn(0);
    EXPECT_THROW(list->Sort(), std::runtime_error);
    EXPECT_EQ(column(0), (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(ListFixture, CellActionFiresForTheUsersClickOnlyNotForCode) {
    list->setColumnCount(3);
    list->setColumnType(1, ListBox::CellKind::CheckBox);
    list->setColumnWidths("150,60,60");
    for (int i = 0; i < 3; ++i)
        list->AddRow("db" + std::to_string(i));
    std::vector<std::pair<int, int>> actions;
    list->CellAction = [&](ListBox&, int row, int column) { actions.emplace_back(row, column); };

    list->setCellCheck(1, 1, true);
    list->setCellCheck(2, 1, true);
    list->setCellCheck(2, 1, false);
    QApplication::processEvents();
    EXPECT_TRUE(actions.empty());

    // Click the check box of row 2 where the style puts it.
    QTableView& v = view();
    QApplication::processEvents();
    const QModelIndex idx = v.model()->index(2, 1);
    QStyleOptionViewItem opt;
    opt.initFrom(&v);
    opt.rect = v.visualRect(idx);
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = v.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, &v);
    click(v.viewport(), box.center());
    QApplication::processEvents();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], std::make_pair(2, 1));
    EXPECT_TRUE(list->CellCheck(2, 1));

    // A click on a text cell is no cell action.
    click(v.viewport(), v.visualRect(v.model()->index(0, 0)).center());
    QApplication::processEvents();
    EXPECT_EQ(actions.size(), 1u);
}

TEST_F(ListFixture, ColumnWidthsFollowTheirWidthTexts) {
    // The catalogue list: 145 pixels wide, two 15% check columns and the rest.
    list->setBounds({20, 111, 145, 367});
    list->setColumnCount(3);
    list->setColumnWidths("*,15%,15%");
    QApplication::processEvents();
    const int inner = view().viewport()->width();
    const int pct = int(inner * 15 / 100);
    EXPECT_EQ(list->ColumnWidth(1), pct);
    EXPECT_EQ(list->ColumnWidth(2), pct);
    EXPECT_EQ(list->ColumnWidth(0), inner - 2 * pct);
    EXPECT_EQ(list->ColumnWidths(),
              std::to_string(inner - 2 * pct) + "," + std::to_string(pct) + "," + std::to_string(pct));

    // Shares follow the list's width.
    list->setWidth(245);
    QApplication::processEvents();
    const int wider = view().viewport()->width();
    EXPECT_EQ(list->ColumnWidth(0) + list->ColumnWidth(1) + list->ColumnWidth(2), wider);

    // Pixel widths are taken as given.
    list->setColumnCount(9);
    list->setColumnWidths("150,25,25,100,150,150,60,60,500");
    EXPECT_EQ(list->ColumnWidths(), "150,25,25,100,150,150,60,60,500");
}

TEST(ListColumnWidthsTest, ResolvesMixedEntries) {
    struct Case {
        const char* spec;
        int columns, available;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"*,15%,15%", 3, 143, {101, 21, 21}},
        {"100,*", 2, 300, {100, 200}},
        {"2*,*", 2, 301, {200, 101}},
        {"50", 3, 250, {50, 100, 100}},  // columns without an entry share what is left
        {"400,*", 2, 300, {400, 0}},
        {"", 2, 100, {50, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vx::resolveColumnWidths(vx::parseColumnWidths(c.spec), c.columns, c.available), c.widths)
            << c.spec;
}

TEST_F(ListFixture, CellBackgroundPaintDrawsThroughGraphicsAndCanReplaceTheHighlight) {
    list->setColumnCount(2);
    list->setColumnWidths("100,100");
    list->setDefaultRowHeight(20);
    for (int i = 0; i < 4; ++i)
        list->AddRow("");
    std::vector<std::pair<int, int>> painted;
    bool own = false;
    list->CellBackgroundPaint = [&](ListBox&, vx::Graphics& g, int row, int column) {
        painted.emplace_back(row, column);
        EXPECT_EQ(g.height(), 20);
        if (row % 2 == 0) {
            g.setForeColor(240, 240, 240);
            g.fillRect(0, 0, g.width(), 20);
        }
        return own;
    };
    QApplication::processEvents();
    QTableView& v = view();
    auto colourAt = [&](int row) {
        const QImage img = v.viewport()->grab().toImage();
        return QColor(img.pixel(v.visualRect(v.model()->index(row, 1)).center()));
    };
    EXPECT_EQ(colourAt(0), QColor(240, 240, 240));
    EXPECT_NE(colourAt(1), QColor(240, 240, 240));
    EXPECT_NE(std::find(painted.begin(), painted.end(), std::make_pair(3, 1)), painted.end());

    list->setListIndex(2);  // the list draws its highlight after a callback that returns false
    EXPECT_NE(colourAt(2), QColor(240, 240, 240));
    own = true;             // ... and none after one that painted the background itself
    EXPECT_EQ(colourAt(2), QColor(240, 240, 240));
}

TEST_F(ListFixture, TheViewExposesRowsCellsAndHeadingsWithAName) {
    list->setColumnCount(2);
    list->setHeading(0, "Name");
    list->setHeading(1, "Size");
    list->AddRow("report.txt");
    list->setCell(0, 1, "2 KB");
    QApplication::processEvents();
    QAbstractItemModel* m = view().model();
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Size");
    EXPECT_EQ(m->data(m->index(0, 1), Qt::AccessibleTextRole).toString(), "2 KB");
    list->setAccessibleName("Hits");
    EXPECT_EQ(view().accessibleName(), "Hits");
}

// A heading sorts alike whether clicked, pressed from the keyboard (Control and the
// column's number) or pressed by an assistive technology through its action; its
// description tells the sort.
TEST_F(ListFixture, EveryWayOfPressingAHeadingSortsAndTogglesTheDirection) {
    for (const auto& w : kPressWays) {
        const Way way = w.way;
        SCOPED_TRACE(w.name);
        list->DeleteAllRows();
        list->setColumnCount(2);
        list->setHeading(0, "Name");
        list->setSortedColumn(-1);
        list->setColumnSortDirection(0, 0);
        for (const char* n : {"b", "c", "a"})
            list->AddRow(n);
        bool refuse = false;
        std::vector<int> pressed;
        list->HeaderPressed = [&](ListBox&, int column) {
            pressed.push_back(column);
            return refuse;
        };
        QApplication::processEvents();
        QHeaderView* header = view().horizontalHeader();
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view());
        ASSERT_NE(table, nullptr);
        auto heading = [&](int c) { return table->child(1 + c); };  // after the corner of the row headings
        ASSERT_NE(heading(0), nullptr);
        EXPECT_EQ(heading(0)->role(), QAccessible::ColumnHeader);
        EXPECT_EQ(heading(0)->text(QAccessible::Name), "Name");
        QAccessibleActionInterface* action = heading(0)->actionInterface();
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        EXPECT_EQ(action->keyBindingsForAction(QAccessibleActionInterface::pressAction()), QStringList{"Ctrl+1"});
        auto press = [&] {
            switch (way) {
            case Way::Click:
                click(header->viewport(), QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
                break;
            case Way::Key: {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier, "1");
                QApplication::sendEvent(&view(), &key);
                break;
            }
            case Way::Action:
                heading(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                break;
            }
            QApplication::processEvents();
        };
        press();
        EXPECT_EQ(list->SortedColumn(), 0);
        EXPECT_EQ(list->ColumnSortDirection(0), 1);
        EXPECT_EQ(column(0), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(heading(0)->text(QAccessible::Description), "sorted ascending");
        EXPECT_EQ(heading(1)->text(QAccessible::Description), "");
        press();
        EXPECT_EQ(list->ColumnSortDirection(0), -1);
        EXPECT_EQ(column(0), (std::vector<std::string>{"c", "b", "a"}));
        EXPECT_EQ(heading(0)->text(QAccessible::Description), "sorted descending");

        refuse = true;  // the handler keeps the list from sorting
        press();
        EXPECT_EQ(list->ColumnSortDirection(0), -1);
        EXPECT_EQ(column(0), (std::vector<std::string>{"c", "b", "a"}));
        EXPECT_EQ(pressed, (std::vector<int>{0, 0, 0}));

        // Without headings shown, nothing sorts by a heading: not the key, nor an action.
        refuse = false;
        list->setHasHeading(false);
        if (way != Way::Click) {
            press();
            EXPECT_EQ(column(0), (std::vector<std::string>{"c", "b", "a"}));
            EXPECT_TRUE(heading(0)->actionInterface()->actionNames().isEmpty());
        }
        list->setHasHeading(true);
    }
}

// A sort refused for lack of memory leaves the rows, the sorted column and its direction
// as they were, and the heading's sort indicator with them; the failure is reported.
TEST_F(ListFixture, ASortRefusedForLackOfMemoryLeavesTheHeadingAsTheRowsAre) {
    list->setColumnCount(2);
    for (const char* n : {"b", "c", "a"})
        list->AddRow(n);
    std::vector<std::exception_ptr> reported;
    vx::setEventFailureHandler([&](std::exception_ptr e) { reported.push_back(e); });
    vx::detail::largeMemoryCheck() = [](std::size_t) { throw std::bad_alloc(); };
    struct Restore {
        ~Restore() {
            vx::detail::largeMemoryCheck() = nullptr;
            vx::setEventFailureHandler(nullptr);
        }
    } restore;
    QApplication::processEvents();
    QHeaderView* header = view().horizontalHeader();
    auto heading = [&](int c) { return QPoint(header->sectionViewportPosition(c) + 5, header->height() / 2); };

    click(header->viewport(), heading(0));  // never sorted: no indicator
    QApplication::processEvents();  // the click sorts on the next turn
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(list->SortedColumn(), -1);
    EXPECT_EQ(list->ColumnSortDirection(0), 0);
    EXPECT_EQ(column(0), (std::vector<std::string>{"b", "c", "a"}));

    list->setSortedColumn(1);  // as code leaves it
    list->setColumnSortDirection(1, -1);
    for (int c : {0, 1}) {  // another column, then the same one in the other direction
        click(header->viewport(), heading(c));
        QApplication::processEvents();  // the click sorts on the next turn
        EXPECT_TRUE(header->isSortIndicatorShown());
        EXPECT_EQ(header->sortIndicatorSection(), 1);
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
        EXPECT_EQ(list->SortedColumn(), 1);
        EXPECT_EQ(list->ColumnSortDirection(1), -1);
        EXPECT_EQ(list->ColumnSortDirection(0), 0);
        EXPECT_EQ(column(0), (std::vector<std::string>{"b", "c", "a"}));
    }
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_THROW(std::rethrow_exception(reported.back()), std::bad_alloc);

    vx::detail::largeMemoryCheck() = nullptr;  // memory again: the click sorts
    click(header->viewport(), heading(0));
    QApplication::processEvents();  // the click sorts on the next turn
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(column(0), (std::vector<std::string>{"a", "b", "c"}));
}

// A control-set member made from the template takes the list's design settings and
// handlers, but none of its rows.
TEST(ListSetTest, NewMembersTakeTheTemplatesSettingsAndHandlers) {
    auto window = std::make_shared<vx::Window>();
    window->setSize(800, 550);
    auto& tmpl = window->addSetMember<ListBox>("tmpField", 0, vx::Rect{197, 171, 520, 298});
    tmpl.setColumnCount(9);
    tmpl.setColumnWidths("150,25,25,100,150,150,60,60,500");
    tmpl.setDefaultRowHeight(20);
    tmpl.setSelectionType(ListBox::Selection::Multiple);
    tmpl.setColumnAlignment(3, ListBox::Align::Right);
    int changes = 0;
    tmpl.Change = [&](ListBox&) { ++changes; };
    tmpl.CompareRows = [](ListBox&, int, int, int, int&) { return false; };
    tmpl.AddRow("template row");
    window->open();

    auto& member = window->newSetMember<ListBox>("tmpField");
    EXPECT_EQ(member.index(), 1);
    EXPECT_EQ(member.ColumnCount(), 9);
    EXPECT_EQ(member.ColumnWidths(), "150,25,25,100,150,150,60,60,500");
    EXPECT_EQ(member.DefaultRowHeight(), 20);
    EXPECT_EQ(member.SelectionType(), ListBox::Selection::Multiple);
    EXPECT_EQ(member.ColumnAlignment(3), ListBox::Align::Right);
    EXPECT_EQ(member.SortedColumn(), -1);
    EXPECT_EQ(member.ListCount(), 0);
    EXPECT_TRUE(member.CompareRows);
    member.AddRow("x");
    member.setListIndex(0);
    EXPECT_EQ(changes, 1);
    window->close();
}

// Keys give the same order as a comparison callback would: stable for equal keys in
// both directions, pinned rows first; a key the callback cannot give falls back to
// CompareRows for the whole sort.
TEST_F(ListFixture, SortKeysOrderLikeTheComparisonAndFallBackWhenRefused) {
    list->setColumnCount(2);
    const char* names[] = {"p", "..:<--", "e1", "x", "e2", "y"};
    const char* keys[] = {"5", "", "3", "-1", "3", "8"};
    for (int i = 0; i < 6; ++i) {
        list->AddRow(names[i]);
        list->setCellTag(i, 1, keys[i]);
    }
    list->PinnedRow = [](ListBox& l, int row) { return l.CellView(row, 0) == "..:<--"; };
    int keyCalls = 0, compareCalls = 0;
    std::string refuse;
    list->SortKey = [&](ListBox& l, int row, int column, double& key) {
        ++keyCalls;
        if (l.CellView(row, 0) == refuse)
            return false;
        key = numberAtStart(l.CellTagView(row, column));
        return true;
    };
    list->CompareRows = [&](ListBox& l, int a, int b, int, int& result) {
        ++compareCalls;
        result = numberAtStart(l.CellTagView(a, 1)) > numberAtStart(l.CellTagView(b, 1)) ? 1 : -1;
        return true;
    };
    list->setSortedColumn(1);
    list->setColumnSortDirection(1, 1);
    list->Sort();
    EXPECT_EQ(column(0), (std::vector<std::string>{"..:<--", "x", "e1", "e2", "p", "y"}));
    EXPECT_EQ(keyCalls, 5);
    EXPECT_EQ(compareCalls, 0);
    list->setColumnSortDirection(1, -1);
    list->Sort();
    EXPECT_EQ(column(0), (std::vector<std::string>{"..:<--", "y", "p", "e1", "e2", "x"}));

    refuse = "p";
    list->setColumnSortDirection(1, 1);
    list->Sort();
    EXPECT_EQ(column(0), (std::vector<std::string>{"..:<--", "x", "e1", "e2", "p", "y"}));
    EXPECT_GT(compareCalls, 0);

    // Refused after other rows' keys were given, without a comparison: the texts decide.
    list->CompareRows = nullptr;
    refuse = "y";
    keyCalls = 0;
    list->setSortedColumn(0);
    list->setColumnSortDirection(0, -1);
    list->Sort();
    EXPECT_GT(keyCalls, 1);
    EXPECT_EQ(column(0), (std::vector<std::string>{"..:<--", "y", "x", "p", "e2", "e1"}));
}

// A sort's working memory is never made on the window's thread (the arrays that thread
// writes are made, their pages present, on another); the sorts keep it, so that while
// the list keeps its length the sorts of every kind, once each has run, take no new
// memory and order as a first sort would; emptying the list gives the memory back.
TEST_F(ListFixture, SortsMakeNoMemoryOnTheWindowsThreadAndReuseIt) {
    list->setColumnCount(3);
    std::mt19937 rng(3);
    const int n = 20000;
    std::vector<std::string> texts;
    std::vector<int> keys;
    for (int i = 0; i < n; ++i) {
        std::string t(std::size_t(rng() % 40), 'a');
        for (char& c : t)
            c = "aBbA/"[rng() % 5];
        texts.push_back(t);
        keys.push_back(int(rng() % 100));
        list->AddRow(std::to_string(i));
        list->setCell(i, 1, t);
        list->setCellTag(i, 2, std::to_string(keys.back()));
    }
    const vx::LargeMemoryPool& memory = static_cast<vx::ListModel*>(view().model())->sortMemory();
    list->PinnedRow = [](ListBox&, int) { return false; };
    const auto byKey = [](ListBox& l, int row, int column, double& key) {
        key = numberAtStart(l.CellTagView(row, column));
        return true;
    };
    // Column 0 through the comparison, 1 by the list's text order, 2 by keys.
    list->CompareRows = [](ListBox& l, int a, int b, int column, int& result) {
        result = std::stoi(std::string(l.CellView(a, column))) % 7 > std::stoi(std::string(l.CellView(b, column))) % 7 ? 1 : -1;
        return true;
    };
    list->SortsByText = [](ListBox&, int column) { return column == 1; };
    auto rank = [&](int column, int a, int b) {
        if (column == 0)
            return a % 7 < b % 7;
        if (column == 1)
            return ListBox::CompareTexts(texts[std::size_t(a)], texts[std::size_t(b)]) < 0;
        return keys[std::size_t(a)] < keys[std::size_t(b)];
    };
    for (int round = 0; round < 2; ++round)
        for (int column : {2, 1, 0}) {
            for (int direction : {1, -1}) {
                std::vector<int> expected = labels();
                std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                    return direction > 0 ? rank(column, a, b) : rank(column, b, a);
                });
                const std::size_t madeBefore = memory.made();
                list->SortKey = nullptr;
                if (column == 2)
                    list->SortKey = byKey;
                EXPECT_EQ(sortedLabels(column, direction), expected) << "column " << column << " direction " << direction;
                EXPECT_EQ(memory.madeOn(std::this_thread::get_id()), 0u) << "column " << column;
                if (round > 0) {
                    EXPECT_EQ(memory.made(), madeBefore) << "a sort that took new memory, column " << column;
                }
            }
        }
    EXPECT_GT(memory.keptBytes(), 0u);
    list->DeleteAllRows();
    EXPECT_EQ(memory.keptBytes(), 0u);
}

namespace {
long residentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
} // namespace

// The heap that a large list's rows took goes back to the system when the list goes,
// though memory still in use lies between (as the rest of a program's does), where the
// C library alone would keep it for the rest of the session.
TEST(ListMemoryTest, ALargeListGivesItsHeapBackWhenItGoes) {
#if defined(VX_SANITIZE_ADDRESS) || defined(VX_SANITIZE_THREAD)
    GTEST_SKIP() << "measures the C library's heap, which the checker replaces with its own";
#endif
    auto window = std::make_shared<vx::Window>();
    ListBox& l = window->addControl<ListBox>("tmpField", vx::Rect{0, 0, 400, 300}, vx::LockLeft | vx::LockTop);
    l.setColumnCount(2);
    window->open();
    QApplication::processEvents();
    std::vector<std::unique_ptr<char[]>> between;
    const long before = residentKb();
    const int n = 200000;
    for (int i = 0; i < n; ++i)
        l.AddRow("row " + std::to_string(i));
    QApplication::processEvents();
    for (int i = 0; i < n; ++i) {
        l.setCell(i, 1, std::string(48, 'x') + std::to_string(i));  // a block of its own, on the heap
        if (i % 500 == 0)
            between.push_back(std::make_unique<char[]>(64));
    }
    const long full = residentKb();
    ASSERT_GT(full - before, 10 * 1024);
    window->close();
    window.reset();
    QApplication::processEvents();  // the closed window is let go at the next turn
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vx::finishEndingRows();  // the rows end on a thread of their own
    const long after = residentKb();
    EXPECT_LT(after - before, (full - before) / 4) << "KB before " << before << ", full " << full << ", after " << after;
}

namespace {
// What the window manager sends when its close box is used: a message through the X
// server, which the toolkit counts as user input.
void sendWindowManagersClose(QWidget& frame) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* c = x11->connection();
    const auto atom = [c](const std::string& name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = xcb_window_t(frame.winId());
    e.type = atom("WM_PROTOCOLS");
    e.data.data32[0] = atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, e.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c);
}

// A main window as the program has it: once closed, it ends the program on a later
// turn (on a cooperative thread, as the program's does).
class LastMainWindow : public vx::Window {
public:
    explicit LastMainWindow(std::vector<std::string>& log) : log_(log) {}

protected:
    void Event_Close() override;

private:
    std::vector<std::string>& log_;
};

class QuitOnceClosed : public vx::Thread {
public:
    explicit QuitOnceClosed(std::weak_ptr<vx::Window> w) : window_(std::move(w)) {}

protected:
    void Event_Run() override {
        if (const auto w = window_.lock(); w && !w->isClosed())
            return;
        vx::closeApplication(0);
    }

private:
    std::weak_ptr<vx::Window> window_;
};

void LastMainWindow::Event_Close() {
    log_.push_back(vx::detail::closeHeld() ? "window closes under a sort" : "window closes");
    std::make_shared<QuitOnceClosed>(weak_from_this())->Run();
}
} // namespace

// A heading's sort is running, and its paint turn runs a second sort asked meanwhile (an
// assistive technology's action comes as a posted event); in that sort's paint turn the
// window manager's close arrives. Neither sort leaves anything for the event loop (the
// first gives way to the second, which finds the rows in its order): the close, left
// queued by the paint turns, is carried out once the sorts have returned, with no
// further event, and the program ends. Needs an X server (ctest runs it under one).
TEST(ListSortUnderX, TheWindowManagersCloseDuringASecondSortEndsTheProgramOnceTheSortsReturn) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "the window manager's close comes through an X server";
    vx::Application app;
    std::vector<std::string> log;
    auto window = std::make_shared<LastMainWindow>(log);
    window->setSize(600, 400);
    auto& list = window->addControl<ListBox>("tmpField", vx::Rect{20, 20, 520, 298});
    window->open();
    list.setColumnCount(2);
    const int n = 8192;  // slices of 1,024 rows, with a paint turn between them
    for (int i = 0; i < n; ++i) {
        list.AddRow(std::to_string(100000 + i));  // already in the first column's order
        list.setCell(i, 1, std::to_string(n - i));
    }
    vxtest::waitFor([] { return false; }, 1);  // shown, and every event of that delivered
    auto& view = static_cast<vx::ListView&>(*vx::detail::widgetOf(list));
    bool secondAsked = false, closeSent = false;
    list.PinnedRow = [&](ListBox& l, int row) {
        if (l.SortedColumn() == 1 && row % 1024 == 0) {
            if (row == 0) {
                log.push_back("first sort");
                QMetaObject::invokeMethod(
                    &view, [&] { secondAsked = true; view.pressHeading(0); }, Qt::QueuedConnection);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));  // a paint turn at the slice's end
        } else if (l.SortedColumn() == 0 && !closeSent) {
            closeSent = true;
            log.push_back("second sort");
            sendWindowManagersClose(*vx::detail::frameWidget(*window));
            std::this_thread::sleep_for(std::chrono::milliseconds(60));  // it has come when the windows paint
        }
        return false;
    };
    view.pressHeading(1);
    ASSERT_TRUE(vxtest::waitFor([&] { return closeSent && !vx::detail::closeHeld(); }, 10));
    EXPECT_TRUE(vxtest::waitFor([&] { return app.closing(); }, 5));
    EXPECT_TRUE(window->isClosed());
    EXPECT_EQ(log, (std::vector<std::string>{"first sort", "second sort", "window closes"}));
}
