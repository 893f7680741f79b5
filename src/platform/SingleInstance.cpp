/*
 * Passes open-document requests from a second start to the running one over a local socket. The
 * server listens with user-only access and drops peers of another user. It buffers each connection
 * up to a size limit and decodes the marker and path list when the peer disconnects, handing the
 * absolute paths to the receiver. The sender writes the same stream and disconnects, and both
 * sides refuse a socket path owned by another user.
 */
#include "platform/SingleInstance_p.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>

namespace vx::detail {

namespace {

constexpr char kMarker[] = "vaultrix-open/1";
// Per-connection cap: a larger buffer aborts the connection and is never decoded.
constexpr qint64 kMaxMessage = 4 * 1024 * 1024;

// The socket path exists and belongs to someone else: neither connect nor remove it.
bool foreignOwner(const QString& path) {
    // lstat judges a link at the path by its own owner; a path that does not exist is not foreign,
    // so listen may create it.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return st.st_uid != ::getuid();
}

bool peerIsSameUser(QLocalSocket& socket) {
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return false;
    struct ucred cred {};
    socklen_t len = sizeof cred;
    // SO_PEERCRED gives the connecting process's user id; any failure counts as another user.
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

bool isFullPath(const QString& name) {
    return name.startsWith(u'/');
}

QString socketPathOf(const QString& name) {
    // A plain name lies in the temp folder, where the local socket classes put it too.
    return isFullPath(name) ? name : QDir(QDir::tempPath()).filePath(name);
}

} // namespace

QString defaultInstanceName() {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QByteArray appFolder = QFile::encodeName(QDir(dataHome).filePath(QStringLiteral("Vaultrix")));
    // The first 16 hex digits of the folder path's SHA-256, so each data folder gets its own
    // socket name.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(appFolder, QCryptographicHash::Sha256).toHex().left(16));
    const QString file = QStringLiteral("vaultrix-%1-%2").arg(::getuid()).arg(hash);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString dir = QFile::decodeName(runtime);
        struct stat st {};
        // Only a private folder of our own: the socket's name must not be guessable
        // and taken by someone else first.
        if (::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 077) == 0)
            return QDir(dir).filePath(file);
    }
    // With no private runtime folder, the shared temp folder is used, where listen and send check
    // the owner.
    return QDir(QDir::tempPath()).filePath(file);
}

InstanceServer::InstanceServer(Receiver receiver, QObject* parent)
    : QObject(parent), receiver_(std::move(receiver)) {
    // UserAccessOption lets only the owner open the socket file.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

InstanceServer::~InstanceServer() {
    close();
}

bool InstanceServer::listen(const QString& name) {
    if (server_.isListening())
        server_.close();
    const QString path = socketPathOf(name);
    if (foreignOwner(path))
        return false;
    if (server_.listen(name))
        return true;
    // Only an address in use justifies removing the socket, after a failed send found nobody
    // answering; other errors are final.
    if (server_.serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // Nobody answered there (the caller tried to send first): a stale socket.
    QLocalServer::removeServer(name);
    return server_.listen(name);
}

QString InstanceServer::fullServerName() const {
    return server_.fullServerName();
}

bool InstanceServer::isListening() const {
    return server_.isListening();
}

void InstanceServer::close() {
    if (server_.isListening())
        server_.close();  // also removes the socket file
}

void InstanceServer::accept() {
    while (QLocalSocket* raw = server_.nextPendingConnection()) {
        raw->setParent(this);
        if (!peerIsSameUser(*raw)) {
            raw->abort();
            raw->deleteLater();
            continue;
        }
        // Shared by both handlers, so the bytes outlive either call.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(raw, &QLocalSocket::readyRead, raw, [raw, buffer] {
            buffer->append(raw->readAll());
            if (buffer->size() > kMaxMessage) {
                buffer->clear();
                raw->abort();
            }
        });
        // Decoding waits for the disconnect, since the sender closes only after writing the whole
        // message.
        QObject::connect(raw, &QLocalSocket::disconnected, this, [this, raw, buffer] {
            buffer->append(raw->readAll());
            raw->deleteLater();
            if (buffer->isEmpty() || buffer->size() > kMaxMessage)
                return;
            QDataStream in(*buffer);
            in.setVersion(QDataStream::Qt_6_4);
            QByteArray marker;
            QList<QByteArray> paths;
            in >> marker >> paths;
            if (in.status() != QDataStream::Ok || marker != kMarker)
                return;
            QList<QByteArray> absolute;
            // Example: ["/a", "b"] gives ["/a"]; ["b"] calls nothing; an empty list calls the
            // receiver with no paths.
            for (const QByteArray& p : paths)
                if (p.startsWith('/') && !p.contains('\0'))
                    absolute << p;
            // An empty list is a start without arguments; one whose paths were all
            // refused asks for nothing.
            if (absolute.isEmpty() && !paths.isEmpty())
                return;
            if (receiver_)
                receiver_(absolute);
        });
    }
}

bool sendToInstance(const QString& name, const QList<QByteArray>& absolutePaths, int timeoutMs) {
    const QString path = socketPathOf(name);
    // Refuses before connecting when nothing is there or another user owns the path.
    if (!QFileInfo::exists(path) || foreignOwner(path))
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << QByteArray(kMarker) << absolutePaths;
    }
    socket.write(message);
    // Each wait may take up to timeoutMs, so a slow receiver can use several timeouts.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    // True means the message was written, not that the receiver accepted it.
    return true;
}

} // namespace vx::detail
