#pragma once
// Platform-internal: hand-off of open-document requests from a second start to the
// running instance, over a local socket that only the same user can open.
//
// Wire format, one connection per start: a QDataStream (Qt 6.4 format) holding the
// marker "vaultrix-open/1" and a QList<QByteArray> of absolute native paths; the
// sender then closes the connection (an empty list: a start without arguments). The
// receiver checks the peer's user id, limits the size and ignores anything malformed.

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

namespace vx::detail {

// The default socket path of this user and application folder.
QString defaultInstanceName();

class InstanceServer : public QObject {
public:
    using Receiver = std::function<void(const QList<QByteArray>& paths)>;

    explicit InstanceServer(Receiver receiver, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on `name` with user-only access. A stale socket left by an instance that
    // died is removed first; a socket that belongs to another user is never touched.
    bool listen(const QString& name);
    QString fullServerName() const;
    bool isListening() const;
    void close();

private:
    void accept();
    Receiver receiver_;
    QLocalServer server_;
};

// Sends `absolutePaths` to the instance listening on `name`. False when nothing of
// this user listens there or the hand-off failed.
bool sendToInstance(const QString& name, const QList<QByteArray>& absolutePaths, int timeoutMs = 3000);

} // namespace vx::detail
