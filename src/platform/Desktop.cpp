#include "platform/Desktop.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QUrl>

namespace vx::Desktop {

namespace {

struct Recorder {
    bool on = false;
    bool succeed = true;
    std::vector<Request> requests;
};

Recorder& recorder() {
    static Recorder r;
    return r;
}

bool offscreen() {
    return QGuiApplication::platformName() == QStringLiteral("offscreen") ||
           QGuiApplication::platformName() == QStringLiteral("minimal");
}

bool send(Request::Kind kind, const FileItem& item) {
    Recorder& r = recorder();
    if (r.on || offscreen()) {
        r.requests.push_back(Request{kind, item.NativePath()});
        return r.on ? r.succeed : true;
    }
    const QString path = QFile::decodeName(QByteArray::fromStdString(item.NativePath()));
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

bool launch(const FileItem& item) { return send(Request::Kind::Launch, item); }

bool openFolder(const FileItem& folder) { return send(Request::Kind::OpenFolder, folder); }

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
