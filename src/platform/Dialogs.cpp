#include "platform/Dialogs.h"

#include "platform/Application_p.h"
#include "platform/Control_p.h"
#include "platform/GuiThread.h"
#include "platform/KeyboardWindow_p.h"
#include "platform/Thread.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace vx {

namespace {

using DialogScript::Kind;
using DialogScript::Reply;
using DialogScript::Shown;

struct ScriptState {
    bool dismissed = false;  // the program is ending: no dialog waits for an answer
    std::vector<QPointer<QDialog>> open;  // real dialogs waiting for their answer
    bool active = false;
    std::deque<Reply> replies;
    std::vector<Shown> shown;
    int unanswered = 0;
    bool realOffscreen = false;
};

ScriptState& script() {
    static ScriptState s;
    return s;
}

std::map<std::string, std::vector<std::string>>& fileTypes() {
    static std::map<std::string, std::vector<std::string>> types = {
        {"Vaultrix database", {".vrx"}},
        {"special/any", {}},
        {"special/folder", {}},
        {"special/disk", {}},
    };
    return types;
}

// Dialogs are answered from the script while a test scripts them, and always where no
// one could answer a real dialog.
bool scripted() {
    if (script().active)
        return true;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    return !script().realOffscreen && QGuiApplication::platformName() == QLatin1String("offscreen");
}

Reply scriptedAnswer(Shown shown) {
    ScriptState& s = script();
    s.shown.push_back(std::move(shown));
    Reply reply = Reply::cancel();
    if (s.active && !s.replies.empty()) {
        reply = s.replies.front();
        s.replies.pop_front();
    } else {
        ++s.unanswered;
    }
    if (inThread()) {
        // As with a real dialog, the waiting thread lets the others run meanwhile.
        bool once = false;
        waitUntil([&once] {
            const bool ready = once;
            once = true;
            return ready;
        });
    }
    return reply;
}

QString shownText(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(u'\r', u'\n');
    return s;
}

// Deletes a dialog on a later turn (it may still be inside its own event handling).
struct LaterDeleter {
    void operator()(QObject* o) const {
        if (o)
            o->deleteLater();
    }
};
template <class D> using DialogPtr = std::unique_ptr<D, LaterDeleter>;

// After a dialog the keyboard goes back to a window of ours: to the application-modal
// window still open under it (no other window takes a key meanwhile), else to the
// window that was active when the dialog came. Left alone when a window of ours that
// takes keys is active already. Without this no window may have the focus once the
// dialog has gone (the window system need not activate anything), and Return no longer
// reaches the window's default button. The window system may have given the keyboard
// back already while the widget layer looked away (a popup of the dialog still open):
// the widget layer is told first, and the watcher tells it again on any later change.
void giveFocusBack(QWidget* before) {
    QWidget* target = QApplication::activeModalWidget();
    if (!target)
        target = before;
    if (!target || !target->isVisible())
        return;
    detail::followKeyboardWindow();
    QWidget* active = detail::keyboardWindow();
    if (active == target || (active && !QApplication::activeModalWidget()))
        return;
    target->activateWindow();
}

// Shows `dialog` application-modal without blocking and waits (as the caller's
// context allows) until it is finished.
void runModal(QDialog* dialog) {
    detail::ensureAccessibleFactory();
    const QPointer<QWidget> before = QApplication::activeWindow();
    auto done = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, dialog, [done](int) { *done = true; });
    dialog->setWindowModality(Qt::ApplicationModal);
    auto& open = script().open;
    open.emplace_back(dialog);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // Outside a cooperative thread the wait runs the event loop under the caller's frames.
    std::optional<detail::CloseHold> hold;
    if (!inThread())
        hold.emplace();
    waitUntil([done] { return *done; });
    hold.reset();
    std::erase_if(open, [dialog](const QPointer<QDialog>& d) { return !d || d == dialog; });
    dialog->hide();
    giveFocusBack(before);
}

CautionDialog::Button realCaution(const CautionDialog& c) {
    DialogPtr<QMessageBox> box(new QMessageBox());
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(shownText(c.Message));
    if (!c.Explanation.empty())
        box->setInformativeText(shownText(c.Explanation));
    box->setWindowTitle(QString::fromStdString(c.Title));
    QPushButton* action = box->addButton(QString::fromStdString(c.ActionButtonCaption), QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (c.CancelButtonVisible) {
        cancel = box->addButton(QString::fromStdString(c.CancelButtonCaption), QMessageBox::RejectRole);
        box->setEscapeButton(cancel);
    }
    box->setDefaultButton(action);
    runModal(box.get());
    return box->clickedButton() == action ? CautionDialog::Button::Action : CautionDialog::Button::Cancel;
}

// The chosen path (raw bytes) as the file type wants it: with the type's first extension
// when the name ends in none of the type's extensions (in any letter case), as typed
// otherwise. So "Photos" saved as a catalogue is "Photos.vrx", which the open dialog's
// filter and the scans by name find again. A type of any file adds nothing.
std::string withTypeExtension(const std::string& path, const std::string& filter) {
    const auto& types = fileTypes();
    const auto it = types.find(filter);
    if (it == types.end() || it->second.empty() || path.empty() || path.back() == '/')
        return path;
    auto endsWith = [&path](const std::string& ext) {
        if (ext.size() > path.size())
            return false;
        return std::equal(ext.begin(), ext.end(), path.end() - static_cast<std::ptrdiff_t>(ext.size()),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                      std::tolower(static_cast<unsigned char>(b)); });
    };
    if (std::any_of(it->second.begin(), it->second.end(), endsWith))
        return path;
    return path + it->second.front();
}

// The save dialog of a file type with an extension adds it on OK to a typed name that
// lacks it, before the toolkit asks whether to replace an existing file: the question
// is then asked for the file that will really be written. Without `confirmReplace` no
// question is asked: the caller refuses an existing file itself.
class TypedSaveDialog : public QFileDialog {
public:
    TypedSaveDialog(std::string filter, bool confirmReplace)
        : filter_(std::move(filter)), confirmReplace_(confirmReplace) {
        setOption(QFileDialog::DontConfirmOverwrite, !confirmReplace);
    }

    // The file chosen, its extension added; empty until OK.
    QString chosen() const { return chosen_; }

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() != 1) {
            QFileDialog::accept();
            return;
        }
        const QFileInfo typed(files.front());
        const std::string typedPath = QFile::encodeName(files.front()).toStdString();
        const QString path = QFile::decodeName(QByteArray::fromStdString(withTypeExtension(typedPath, filter_)));
        if (typed.isDir() || path == files.front()) {
            // A folder is entered; a name with the extension goes the toolkit's way.
            QFileDialog::accept();
            if (result() == QDialog::Accepted)
                chosen_ = selectedFiles().value(0);
            return;
        }
        const QFileInfo target(path);
        if (target.isDir())
            return;  // nothing can be written there
        // The toolkit's own question, in its own words.
        const QString question = QFileDialog::tr("%1 already exists.\nDo you want to replace it?");
        if (confirmReplace_ && target.exists() && QMessageBox::warning(this, windowTitle(), question.arg(target.fileName()),
                                                    QMessageBox::Yes | QMessageBox::No,
                                                    QMessageBox::No) != QMessageBox::Yes)
            return;
        chosen_ = path;
        QDialog::accept();
    }

private:
    std::string filter_;
    bool confirmReplace_;
    QString chosen_;
};

QString nameFilter(const std::string& filter) {
    auto& types = fileTypes();
    auto it = types.find(filter);
    if (filter.empty() || it == types.end() || it->second.empty())
        return {};
    QStringList patterns;
    for (const auto& ext : it->second) {
        const QString e = QString::fromStdString(ext);
        patterns << QStringLiteral("*") + e.toLower();
        if (e.toUpper() != e.toLower())
            patterns << QStringLiteral("*") + e.toUpper();
    }
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(filter), patterns.join(u' '));
}

std::optional<FileItem> realFileDialog(const FileDialogBase& d, Kind kind, bool confirmReplace) {
    TypedSaveDialog* save = kind == Kind::Save ? new TypedSaveDialog(d.Filter, confirmReplace) : nullptr;
    DialogPtr<QFileDialog> dialog(save ? save : new QFileDialog());
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);  // placed where asked
    QString title = QString::fromStdString(d.Title);
    if (!d.PromptText.empty())
        title = title.isEmpty() ? QString::fromStdString(d.PromptText)
                                : title + QStringLiteral(": ") + QString::fromStdString(d.PromptText);
    // Without a title of the caller's the dialog keeps the toolkit's own ("Open", "Find
    // Directory"): a window without a title has no name for screen readers.
    if (!title.isEmpty())
        dialog->setWindowTitle(title);
    switch (kind) {
    case Kind::Open:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Kind::Save:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    default:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    if (kind != Kind::SelectFolder) {
        const QString f = nameFilter(d.Filter);
        if (!f.isEmpty())
            dialog->setNameFilter(f);
    }
    if (!d.SuggestedFileName.empty())
        dialog->selectFile(QString::fromStdString(d.SuggestedFileName));
    if (d.Left >= 0 && d.Top >= 0)
        dialog->move(d.Left, d.Top);
    runModal(dialog.get());
    if (dialog->result() != QDialog::Accepted)
        return std::nullopt;
    const QString chosen = save ? save->chosen() : dialog->selectedFiles().value(0);
    if (chosen.isEmpty())
        return std::nullopt;
    return FileItem::forPath(QFile::encodeName(chosen).toStdString());
}

std::optional<FileItem> fileDialog(const FileDialogBase& d, Kind kind, bool confirmReplace = true) {
    VX_CHECK_GUI_THREAD();
    if (script().dismissed)
        return std::nullopt;
    if (scripted()) {
        Shown s;
        s.kind = kind;
        s.text = d.PromptText;
        s.title = d.Title;
        s.filter = d.Filter;
        s.suggestedFileName = d.SuggestedFileName;
        s.left = d.Left;
        s.top = d.Top;
        s.confirmReplace = kind == Kind::Save && confirmReplace;
        const Reply r = scriptedAnswer(std::move(s));
        if (!r.accept || r.path.empty())
            return std::nullopt;
        if (kind != Kind::Save)
            return FileItem::forPath(r.path);
        // The scripted reply is the name as the user typed it.
        return FileItem::forPath(withTypeExtension(r.path, d.Filter));
    }
    return realFileDialog(d, kind, confirmReplace);
}

} // namespace

void MsgBox(const std::string& text) {
    VX_CHECK_GUI_THREAD();
    if (script().dismissed)
        return;
    if (scripted()) {
        Shown s;
        s.kind = Kind::Message;
        s.text = text;
        scriptedAnswer(std::move(s));
        return;
    }
    DialogPtr<QMessageBox> box(new QMessageBox());
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setText(shownText(text));
    box->setStandardButtons(QMessageBox::Ok);
    runModal(box.get());
}

CautionDialog::Button CautionDialog::ShowModal() {
    VX_CHECK_GUI_THREAD();
    if (script().dismissed)
        return Button::Cancel;
    if (scripted()) {
        Shown s;
        s.kind = Kind::Caution;
        s.text = Message;
        s.explanation = Explanation;
        s.title = Title;
        const Reply r = scriptedAnswer(std::move(s));
        return r.accept ? Button::Action : Button::Cancel;
    }
    return realCaution(*this);
}

bool Caution(const std::string& message, const std::string& explanation) {
    CautionDialog d;
    d.Message = message;
    d.Explanation = explanation;
    return d.ShowModal() == CautionDialog::Button::Action;
}

std::optional<FileItem> OpenDialog::ShowModal() {
    return fileDialog(*this, Kind::Open);
}

std::optional<FileItem> SaveAsDialog::ShowModal() {
    return fileDialog(*this, Kind::Save, ConfirmReplace);
}

std::optional<FileItem> SelectFolderDialog::ShowModal() {
    return fileDialog(*this, Kind::SelectFolder);
}

void setDialogsDismissed(bool on) {
    ScriptState& s = script();
    s.dismissed = on;
    if (!on)
        return;
    // Rejected is the Cancel answer of each kind; a message box has nothing to answer.
    // A box the toolkit opened under one of ours (a file dialog's "not found") runs a loop
    // of its own above our wait, which cannot end before that box does: answered first.
    const std::vector<QPointer<QDialog>> open = s.open;
    for (const QPointer<QDialog>& d : open) {
        if (!d)
            continue;
        std::vector<QPointer<QDialog>> inner;
        for (QDialog* child : d->findChildren<QDialog*>())
            if (child->isVisible())
                inner.emplace_back(child);
        for (auto it = inner.rbegin(); it != inner.rend(); ++it)
            if (*it)
                (*it)->done(QDialog::Rejected);
        if (d)
            d->done(QDialog::Rejected);
    }
}

bool dialogsDismissed() { return script().dismissed; }

void registerFileType(const std::string& name, const std::vector<std::string>& extensions) {
    fileTypes()[name] = extensions;
}

namespace DialogScript {

void start(std::vector<Reply> replies) {
    ScriptState& s = script();
    s.active = true;
    s.replies.assign(replies.begin(), replies.end());
    s.shown.clear();
    s.unanswered = 0;
}

void push(Reply reply) {
    script().replies.push_back(std::move(reply));
}

void stop() {
    ScriptState& s = script();
    s.active = false;
    s.replies.clear();
}

bool active() {
    return script().active;
}

const std::vector<Shown>& shown() {
    return script().shown;
}

std::size_t pending() {
    return script().replies.size();
}

int unanswered() {
    return script().unanswered;
}

void useRealDialogs(bool on) {
    script().realOffscreen = on;
}

} // namespace DialogScript

} // namespace vx
