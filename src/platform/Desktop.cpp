#include "platform/Desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vx::Desktop {

namespace {

struct Recorder {
    bool on = false;
    bool succeed = true;
    std::vector<Request> requests;
    std::string launcher;  // set by tests
};

Recorder& recorder() {
    static Recorder r;
    return r;
}

bool offscreen() {
    return QGuiApplication::platformName() == QStringLiteral("offscreen") ||
           QGuiApplication::platformName() == QStringLiteral("minimal");
}

// Runs the launcher and waits for its end from the event loop: its exit status is the
// only word of a launcher that is there but found nothing to take the item, which the
// toolkit's detached start never hears.
bool startLauncher(const QString& program, const QUrl& url, std::function<void()> failed) {
    // Owned by nothing, and deleted only once it has ended: deleting a running process
    // kills it, and the launcher may be running the application itself.
    auto* launcher = new QProcess();
    launcher->setProgram(program);
    launcher->setArguments({QString::fromUtf8(url.toEncoded())});
    launcher->setStandardInputFile(QProcess::nullDevice());
    launcher->setProcessChannelMode(QProcess::ForwardedChannels);  // never blocked on a full pipe
    // Told from the event loop rather than from inside the process's own signal, since
    // the message waits for the user.
    auto tell = [failed = std::move(failed)] {
        if (failed)
            QMetaObject::invokeMethod(QCoreApplication::instance(), failed, Qt::QueuedConnection);
    };
    QObject::connect(launcher, &QProcess::finished, launcher, [launcher, tell](int code, QProcess::ExitStatus status) {
        launcher->deleteLater();
        if (status != QProcess::NormalExit || code != 0)
            tell();
    });
    QObject::connect(launcher, &QProcess::errorOccurred, launcher, [launcher, tell](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;  // the end comes through finished
        launcher->deleteLater();
        tell();
    });
    launcher->start();
    return true;
}

bool send(Request::Kind kind, const FileItem& item, std::function<void()> failed) {
    Recorder& r = recorder();
    if (r.on || (offscreen() && r.launcher.empty())) {
        r.requests.push_back(Request{kind, item.NativePath()});
        return r.on ? r.succeed : true;
    }
    const QString path = QFile::decodeName(QByteArray::fromStdString(item.NativePath()));
    const QUrl url = QUrl::fromLocalFile(path);
    const QString launcher = r.launcher.empty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open"))
                                                : QString::fromStdString(r.launcher);
    if (launcher.isEmpty())
        return QDesktopServices::openUrl(url);  // the toolkit's own ways, else false
    return startLauncher(launcher, url, std::move(failed));
}

} // namespace

bool launch(const FileItem& item, std::function<void()> failed) {
    return send(Request::Kind::Launch, item, std::move(failed));
}

bool openFolder(const FileItem& folder, std::function<void()> failed) {
    return send(Request::Kind::OpenFolder, folder, std::move(failed));
}

void useLauncher(const std::string& program) { recorder().launcher = program; }

void startRecording(bool succeed) {
    Recorder& r = recorder();
    r.on = true;
    r.succeed = succeed;
    r.requests.clear();
}

void stopRecording() { recorder().on = false; }

const std::vector<Request>& requests() { return recorder().requests; }

std::string refusedText(Request::Kind kind, const FileItem& item) {
    const std::string path = item.DisplayPath();
    if (kind == Request::Kind::Launch)
        return "\"" + path + "\" could not be opened: no application took it.";
    return "The folder \"" + path + "\" could not be shown: no file manager took it.";
}

} // namespace vx::Desktop
