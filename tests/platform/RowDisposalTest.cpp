// A large list's rows end on a thread of their own when the list is emptied or closed,
// so that the window goes on; their pictures end on the window's thread all the same.
#include <gtest/gtest.h>

#include "platform/Control_p.h"
#include "platform/ListBox.h"
#include "platform/OrderedWork.h"
#include "platform/Picture_p.h"
#include "platform/RowDisposal_p.h"
#include "platform/Window.h"
#include "support/ThreadSupport.h"

#include <QApplication>
#include <QImage>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The threads on which the tracked pictures ended.
struct PictureEnds {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::size_t count() {
        const std::lock_guard<std::mutex> lock(mutex);
        return threads.size();
    }
};

vx::PicturePtr trackedPicture(PictureEnds& ends) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    vx::PicturePtr inner = vx::picture_internal::makePicture(image);
    return vx::PicturePtr(inner.get(), [inner, &ends](const vx::Picture*) mutable {
        const std::lock_guard<std::mutex> lock(ends.mutex);
        ends.threads.push_back(std::this_thread::get_id());
        inner.reset();
    });
}

// Enough rows for their end to go to a thread, three pictures shared by the rows and one
// of a row's own, and every row's second cell edited (a block of its own on the heap).
void fill(vx::ListBox& list, PictureEnds& ends, const std::string& label) {
    const vx::PicturePtr shared[] = {trackedPicture(ends), trackedPicture(ends), trackedPicture(ends)};
    constexpr int kRows = 70'000;
    for (int r = 0; r < kRows; ++r) {
        list.AddRow(label + std::to_string(r));
        list.setRowPicture(r, shared[r % 3]);
    }
    list.setRowPicture(kRows / 2, trackedPicture(ends));
    QApplication::processEvents();
    for (int r = 0; r < kRows; r += 7)
        list.setCell(r, 1, "edited " + std::to_string(r));
}

class RowDisposalFixture : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<vx::Window>();
        list = &window->addControl<vx::ListBox>("tmpField", vx::Rect{0, 0, 400, 300});
        list->setColumnCount(2);
        window->open();
        startCheck.emplace([this] { ++threadsStarted; });
    }
    void TearDown() override {
        startCheck.reset();
        closeWindow();
    }
    // Closes the window and lets its list go, as the event loop's next turn does.
    void closeWindow() {
        if (window && !window->isClosed())
            window->close();
        window.reset();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<vx::Window> window;
    vx::ListBox* list = nullptr;
    int threadsStarted = 0;
    std::optional<vxtest::ThreadStartCheck> startCheck;  // counts the starts
};

TEST_F(RowDisposalFixture, AnEmptiedListsRowsEndOnAThreadAndItsPicturesOnTheWindowsThread) {
    PictureEnds ends;
    fill(*list, ends, "old ");
    list->setSortedColumn(0);
    list->Sort();
    threadsStarted = 0;  // the sort's own
    list->DeleteAllRows();
    EXPECT_EQ(threadsStarted, 1) << "the rows ended on the window's thread";
    EXPECT_EQ(list->ListCount(), 0);

    // The list takes new rows while the old ones end.
    PictureEnds newEnds;
    fill(*list, newEnds, "new ");
    vx::finishEndingRows();
    ASSERT_EQ(ends.count(), 4u);
    for (std::thread::id thread : ends.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_EQ(newEnds.count(), 0u);
    EXPECT_EQ(list->Cell(0, 0), "new 0");
    EXPECT_EQ(list->Cell(69'999, 0), "new 69999");
    EXPECT_EQ(list->Cell(7, 1), "edited 7");
    closeWindow();
    vx::finishEndingRows();
    EXPECT_EQ(newEnds.count(), 4u);
}

TEST_F(RowDisposalFixture, AClosedListsRowsEndOnAThreadOrAtOnceWhenNoneCanStart) {
    PictureEnds ends;
    fill(*list, ends, "row ");
    closeWindow();
    EXPECT_EQ(threadsStarted, 1) << "the rows ended on the window's thread";
    vx::finishEndingRows();
    ASSERT_EQ(ends.count(), 4u);
    for (std::thread::id thread : ends.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());

    // At a process's thread limit.
    window = std::make_shared<vx::Window>();
    list = &window->addControl<vx::ListBox>("tmpField", vx::Rect{0, 0, 400, 300});
    list->setColumnCount(2);
    window->open();
    PictureEnds limited;
    fill(*list, limited, "row ");
    startCheck.emplace(vxtest::refuseThreadStart);
    list->DeleteAllRows();
    EXPECT_EQ(limited.count(), 4u) << "the rows did not end at once";
}

} // namespace
