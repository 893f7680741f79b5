// The dialog service: scripted answers with a record of what was asked, real dialogs
// shown without blocking from the main context and from a cooperative thread, and
// the beep counter.
#include "platform/Beep.h"
#include "platform/Dialogs.h"
#include "platform/Thread.h"
#include "support/TestSupport.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QAccessible>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using vxtest::drainThreads;
using vxtest::startThread;

using vx::DialogScript::Kind;
using vx::DialogScript::Reply;

class DialogsTest : public ::testing::Test {
protected:
    void TearDown() override {
        vx::DialogScript::stop();
        vx::DialogScript::useRealDialogs(false);
        vx::setDialogsDismissed(false);
    }

    // Runs `act` on the modal dialog once one is showing (checked from the event loop).
    // A dialog that has not appeared, or is still open, a generous time after the call
    // fails the test, and every open dialog then gets its Cancel answer: the test ends
    // instead of waiting for a click that will not come.
    void whenModal(std::function<void(QWidget*)> act) {
        auto* poll = new QTimer(&scope_);
        auto seen = std::make_shared<QPointer<QWidget>>();
        QObject::connect(poll, &QTimer::timeout, poll, [poll, act, seen] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                poll->stop();
                *seen = w;
                act(w);
            }
        });
        poll->start(10);
        QTimer::singleShot(kDialogDeadlineMs, &scope_, [poll, seen] {
            if (!poll->isActive() && !(*seen && (*seen)->isVisible()))
                return;
            ADD_FAILURE() << (poll->isActive() ? "no modal dialog appeared" : "the dialog was not answered")
                          << " within " << kDialogDeadlineMs / 1000 << " s";
            poll->stop();
            vx::setDialogsDismissed(true);
        });
    }

private:
    static constexpr int kDialogDeadlineMs = 30000;
    QObject scope_;  // owns the polls and deadlines, so that none acts in a later test
};

TEST_F(DialogsTest, ScriptedRepliesAnswerInOrderAndTheAskedTextsAreRecorded) {
    vxtest::TempDir dir;
    const std::string chosen = (dir / "Photos.vrx").string();
    vx::DialogScript::start({Reply::ok(), Reply::cancel(), Reply::choose(chosen), Reply::cancel(),
                             Reply::choose(dir.str())});

    vx::MsgBox("Need some database");
    vx::CautionDialog caution;
    caution.Message = "Are you sure you want to delete disk Backup 2024 and all its records?";
    caution.Explanation = "This action cannot be undone.";
    EXPECT_EQ(caution.ShowModal(), vx::CautionDialog::Button::Cancel);

    vx::OpenDialog open;
    open.PromptText = "Select database with the .vrx extension";
    open.Title = "Open database";
    open.Filter = "Vaultrix database";
    open.Left = 220;
    open.Top = 120;
    const auto opened = open.ShowModal();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->NativePath(), chosen);

    vx::SaveAsDialog save;
    save.SuggestedFileName = "filename.vrx";
    EXPECT_FALSE(save.ShowModal());

    const auto folder = vx::SelectFolderDialog().ShowModal();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->Directory());

    // The script is used up: a further dialog is answered Cancel and counted.
    EXPECT_FALSE(vx::Caution("Are you sure you want to delete selected records?"));
    EXPECT_EQ(vx::DialogScript::unanswered(), 1);
    EXPECT_EQ(vx::DialogScript::pending(), 0u);

    const auto& shown = vx::DialogScript::shown();
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0].kind, Kind::Message);
    EXPECT_EQ(shown[0].text, "Need some database");
    EXPECT_EQ(shown[1].kind, Kind::Caution);
    EXPECT_EQ(shown[1].explanation, "This action cannot be undone.");
    EXPECT_EQ(shown[2].kind, Kind::Open);
    EXPECT_EQ(shown[2].text, "Select database with the .vrx extension");
    EXPECT_EQ(shown[2].title, "Open database");
    EXPECT_EQ(shown[2].filter, "Vaultrix database");
    EXPECT_EQ(shown[2].left, 220);
    EXPECT_EQ(shown[2].top, 120);
    EXPECT_EQ(shown[3].kind, Kind::Save);
    EXPECT_EQ(shown[3].suggestedFileName, "filename.vrx");
    EXPECT_TRUE(shown[3].confirmReplace);
    EXPECT_FALSE(shown[2].confirmReplace);
    EXPECT_EQ(shown[4].kind, Kind::SelectFolder);
    EXPECT_EQ(shown[5].text, "Are you sure you want to delete selected records?");
}

TEST_F(DialogsTest, ASaveDialogOfAFileTypeGivesATypedNameTheTypesExtension) {
    vxtest::TempDir dir;
    struct Case {
        const char* filter;
        const char* typed;
        const char* saved;
    };
    const Case cases[] = {
        {"Vaultrix database", "Photos", "Photos.vrx"},
        {"Vaultrix database", "Photos.2024", "Photos.2024.vrx"},
        {"Vaultrix database", "Photos.vr", "Photos.vr.vrx"},
        {"Vaultrix database", "Photos.vrx", "Photos.vrx"},
        {"Vaultrix database", "PHOTOS.VRX", "PHOTOS.VRX"},
        {"special/any", "Photos", "Photos"},
        {"", "Photos", "Photos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " " + c.typed);
        vx::DialogScript::start({Reply::choose((dir / c.typed).string())});
        vx::SaveAsDialog save;
        save.Filter = c.filter;
        const auto chosen = save.ShowModal();
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->NativePath(), (dir / c.saved).string());
    }
    // The open dialog takes the file as chosen.
    vx::DialogScript::start({Reply::choose((dir / "Photos").string())});
    vx::OpenDialog open;
    open.Filter = "Vaultrix database";
    const auto opened = open.ShowModal();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->NativePath(), (dir / "Photos").string());
}

TEST_F(DialogsTest, AThreadWaitsForAScriptedAnswerWhileOthersRun) {
    vx::DialogScript::start({Reply::ok()});
    std::vector<std::string> log;
    auto a = startThread([&] {
        log.push_back("a asks");
        log.push_back(vx::Caution("Sure?") ? "a got OK" : "a got Cancel");
    });
    auto b = startThread([&] { log.push_back("b runs"); });
    ASSERT_TRUE(drainThreads());
    EXPECT_EQ(log, (std::vector<std::string>{"a asks", "b runs", "a got OK"}));
}

TEST_F(DialogsTest, RealMessageBoxShowsPlainTextWithLineBreaksAndDoesNotBlockTheLoop) {
    vx::DialogScript::useRealDialogs(true);
    QString shownText;
    Qt::TextFormat format = Qt::RichText;
    bool modal = false;
    // The box is answered by a timer of the loop once it has ticked a few times with the
    // box open, however long each tick takes to come on a busy machine; a loop that stood
    // still while the box was open would leave it to the deadline.
    constexpr int kTicksWhileOpen = 4;
    QPointer<QMessageBox> open;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (open && open->isVisible() && ++ticks == kTicksWhileOpen)
            open->button(QMessageBox::Ok)->click();
    });
    ticker.start(5);
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        format = box->textFormat();
        modal = box->windowModality() == Qt::ApplicationModal;
        open = box;
    });
    vx::MsgBox("<b>Finished</b>\r1234 records\r\nUser canceled");
    EXPECT_EQ(shownText, "<b>Finished</b>\n1234 records\nUser canceled");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(modal);
    EXPECT_EQ(ticks, kTicksWhileOpen);  // the event loop went on while the box was open
}

// A message box gives the keyboard to its default button, and that button alone is
// heard as focused (not the row of buttons around it): Return answers with it.
TEST_F(DialogsTest, MessageBoxesGiveTheKeyboardToTheirDefaultButtonAlone) {
    vx::DialogScript::useRealDialogs(true);
    for (const bool caution : {false, true}) {
        SCOPED_TRACE(caution ? "caution" : "message");
        QString focusedButton;
        QStringList heardFocused;
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            // Once the box has the keyboard: what has the focus, and what is heard so.
            auto look = std::make_shared<QTimer>();
            look->start(10);
            QObject::connect(look.get(), &QTimer::timeout, box, [&, box, look] {
                QWidget* focus = QApplication::focusWidget();
                if (!focus || focus->window() != box)
                    return;
                look->stop();
                if (auto* b = qobject_cast<QPushButton*>(focus))
                    focusedButton = b->text();
                for (QWidget* c : box->findChildren<QWidget*>())
                    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
                        a && c->isVisible() && a->state().focused)
                        heardFocused << a->text(QAccessible::Name) + "/" + QString::number(int(a->role()));
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
                QApplication::sendEvent(focus, &press);
            });
        });
        if (caution) {
            vx::CautionDialog d;
            d.Message = "Delete the disk?";
            d.ActionButtonCaption = "Delete";
            d.CancelButtonCaption = "Cancel";
            d.CancelButtonVisible = true;
            EXPECT_EQ(d.ShowModal(), vx::CautionDialog::Button::Action);
        } else {
            vx::MsgBox("Finished");
        }
        const QString button = caution ? "Delete" : "OK";
        EXPECT_EQ(focusedButton, button);
        EXPECT_EQ(heardFocused, QStringList{button + "/" + QString::number(int(QAccessible::Button))});
    }
}

TEST_F(DialogsTest, WhenTheProgramEndsOpenDialogsGetTheirCancelAnswerAndLaterOnesAreNotShown) {
    vx::DialogScript::useRealDialogs(true);
    std::vector<std::string> log;
    auto message = startThread([&] {
        vx::MsgBox("Finished - 12 records no problem");
        log.push_back("message answered");
    });
    auto caution = startThread([&] {
        log.push_back(vx::Caution("Delete?") ? "caution OK" : "caution Cancel");
    });
    auto chooser = startThread([&] {
        log.push_back(vx::OpenDialog().ShowModal() ? "file chosen" : "file dialog Cancel");
    });
    auto visibleDialogs = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<QDialog*>(w) && w->isVisible();
        return n;
    };
    // All three are on screen and waiting.
    ASSERT_TRUE(vxtest::waitFor([&] { return visibleDialogs() == 3; }, 30)) << visibleDialogs();
    EXPECT_TRUE(log.empty());

    vx::setDialogsDismissed(true);
    ASSERT_TRUE(vxtest::drainThreads());
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"caution Cancel", "file dialog Cancel", "message answered"}));
    // Asked for while the program ends: answered at once, never shown (a real box
    // here would wait for a click that never comes).
    vx::MsgBox("Do not disturb, I'm listing.");
    EXPECT_FALSE(vx::Caution("Quit?"));
    EXPECT_EQ(visibleDialogs(), 0);
}

// A file dialog warns of a name it cannot find with a box of the toolkit's own, run in a
// loop of its own under the dialog: the program's end answers that box too, else the
// dialog's Cancel waits under it until somebody clicks.
TEST_F(DialogsTest, WhenTheProgramEndsABoxTheFileDialogOpenedIsAnsweredToo) {
    vx::DialogScript::useRealDialogs(true);
    QPointer<QMessageBox> inner;
    bool innerReturned = false;
    whenModal([&](QWidget* w) {
        QTimer::singleShot(0, w, [&, w] {
            auto* box = new QMessageBox(QMessageBox::Warning, "Open", "File not found.", QMessageBox::Ok, w);
            box->setAttribute(Qt::WA_DeleteOnClose);
            inner = box;
            box->exec();
            innerReturned = true;
        });
    });
    // Polled from whichever loop runs: the box's own runs under the dialog's.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!inner || !inner->isVisible())
            return;
        poll.stop();
        vx::setDialogsDismissed(true);
        // What is left open is closed by hand after a while, failing the test.
        QTimer::singleShot(5000, inner.data(), [&] {
            if (inner) {
                ADD_FAILURE() << "the file dialog's own box was left open";
                inner->reject();
            }
        });
    });
    poll.start(10);
    EXPECT_FALSE(vx::OpenDialog().ShowModal());
    EXPECT_TRUE(vxtest::waitFor([&] { return innerReturned; }, 10));
}

TEST_F(DialogsTest, RealCautionDialogFromAThreadLetsOtherThreadsRun) {
    vx::DialogScript::useRealDialogs(true);
    std::vector<std::string> log;
    int otherTurns = 0;
    bool answered = false;
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->informativeText(), "This action cannot be undone.");
        QTimer::singleShot(60, box, [box] {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "Cancel")
                    b->click();
        });
    });
    auto asker = startThread([&] {
        answered = true;
        log.push_back(vx::Caution("Delete?", "This action cannot be undone.") ? "OK" : "Cancel");
    });
    auto other = startThread([&] {
        while (!answered || log.empty()) {
            ++otherTurns;
            vx::CooperativeYield();
        }
    });
    vxtest::TimeSlice slice(std::chrono::microseconds(1000));
    ASSERT_TRUE(drainThreads());
    slice.restore();
    EXPECT_EQ(log, std::vector<std::string>{"Cancel"});
    EXPECT_GT(otherTurns, 1);
}

TEST_F(DialogsTest, RealOpenDialogOffersTheCatalogueTypeAndGivesTheChosenFile) {
    vx::DialogScript::useRealDialogs(true);
    vxtest::TempDir dir;
    const auto file = dir / "Photos.vrx";
    vxtest::writeFile(file, "");
    QStringList filters;
    QString title;
    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        title = dialog->windowTitle();
        dialog->setDirectory(QString::fromStdString(dir.str()));
        // The file name field ignores selectFile while it has the keyboard focus, and
        // whether the window has been activated by now depends on how busy the machine is.
        if (QWidget* focused = dialog->focusWidget())
            focused->clearFocus();
        dialog->selectFile(QString::fromStdString(file.string()));
        ASSERT_EQ(dialog->selectedFiles().join(u'|').toStdString(), file.string());
        QTimer::singleShot(20, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
    });
    vx::OpenDialog open;
    open.Title = "Open database";
    open.PromptText = "Select database with the .vrx extension";
    open.Filter = "Vaultrix database";
    const auto chosen = open.ShowModal();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->NativePath(), file.string());
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].startsWith("Vaultrix database (")) << filters[0].toStdString();
    EXPECT_TRUE(filters[0].contains("*.vrx"));
    EXPECT_TRUE(title.contains("Open database"));

    // Without a title of the program's own (the add-disk command's), screen readers
    // still hear the dialog by a name.
    QString folderName;
    whenModal([&](QWidget* w) {
        if (QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(w))
            folderName = heard->text(QAccessible::Name);
        QTimer::singleShot(20, w, [w] { static_cast<QDialog*>(w)->reject(); });
    });
    EXPECT_FALSE(vx::SelectFolderDialog().ShowModal());
    EXPECT_FALSE(folderName.isEmpty());
}

TEST_F(DialogsTest, RealSaveDialogAddsTheExtensionAndAsksAboutReplacingThatFile) {
    vx::DialogScript::useRealDialogs(true);
    vxtest::TempDir dir;
    // Types `name` into the dialog's file name field and presses OK.
    auto typeAndAccept = [&dir](QFileDialog* dialog, const char* name) {
        dialog->setDirectory(QString::fromStdString(dir.str()));
        if (QWidget* focused = dialog->focusWidget())
            focused->clearFocus();  // the field ignores selectFile while it has the focus
        dialog->selectFile(QString::fromStdString((dir / name).string()));
        static_cast<QDialog*>(dialog)->accept();  // OK, as the dialog itself does it
    };
    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        QTimer::singleShot(20, dialog, [=] { typeAndAccept(dialog, "Photos"); });
    });
    vx::SaveAsDialog save;
    save.Filter = "Vaultrix database";
    auto chosen = save.ShowModal();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->NativePath(), (dir / "Photos.vrx").string());

    // "Photos.vrx" is there now: typing "Photos" asks about replacing it; No keeps the
    // dialog open, Yes chooses it.
    vxtest::writeFile(dir / "Photos.vrx", "");
    QStringList questions;
    QTimer answer;  // answers each question as it comes
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            questions << box->text();
            box->button(questions.size() == 2 ? QMessageBox::Yes : QMessageBox::No)->click();
        }
    });
    answer.start(10);
    whenModal([&](QWidget* w) {
        QPointer<QFileDialog> dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // OK twice: No to the first question, Yes to the second.
        QTimer::singleShot(20, dialog, [=] {
            typeAndAccept(dialog, "Photos");
            if (dialog && dialog->isVisible())
                typeAndAccept(dialog, "Photos");
        });
    });
    chosen = save.ShowModal();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->NativePath(), (dir / "Photos.vrx").string());
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].startsWith("Photos.vrx already exists")) << questions[0].toStdString();
}

// A save dialog whose caller never replaces a file chooses an existing one without a
// question, whether the typed name lacks the extension or has it.
TEST_F(DialogsTest, RealSaveDialogThatMustNotReplaceAsksNothing) {
    vx::DialogScript::useRealDialogs(true);
    vxtest::TempDir dir;
    vxtest::writeFile(dir / "Photos.vrx", "kept");
    QStringList questions;
    QTimer answer;  // a question would be told here and answered No
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            questions << box->text();
            box->button(QMessageBox::No)->click();
        }
    });
    answer.start(10);
    for (const char* typed : {"Photos", "Photos.vrx"}) {
        SCOPED_TRACE(typed);
        questions.clear();
        whenModal([&](QWidget* w) {
            QPointer<QFileDialog> dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            QTimer::singleShot(20, dialog, [=, &dir] {
                dialog->setDirectory(QString::fromStdString(dir.str()));
                if (QWidget* focused = dialog->focusWidget())
                    focused->clearFocus();
                dialog->selectFile(QString::fromStdString((dir / typed).string()));
                static_cast<QDialog*>(dialog)->accept();
                if (dialog && dialog->isVisible())
                    dialog->reject();  // still open: a question kept it
            });
        });
        vx::SaveAsDialog save;
        save.Filter = "Vaultrix database";
        save.ConfirmReplace = false;
        const auto chosen = save.ShowModal();
        EXPECT_TRUE(questions.isEmpty()) << questions.join(" | ").toStdString();
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->NativePath(), (dir / "Photos.vrx").string());
    }
    EXPECT_EQ(vxtest::readFile(dir / "Photos.vrx"), "kept");
}

TEST(Beep, EveryBeepIsCountedUntilReset) {
    vx::resetBeepCount();
    vx::Beep();
    vx::Beep();
    EXPECT_EQ(vx::beepCount(), 2);
    vx::resetBeepCount();
    EXPECT_EQ(vx::beepCount(), 0);
}

} // namespace
