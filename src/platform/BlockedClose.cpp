/*
 * Catches the X server's close request (a WM_PROTOCOLS client message naming WM_DELETE_WINDOW)
 * before the toolkit drops it, and beeps when a modal window blocks the target. install interns
 * both atoms over the application's xcb connection and hands them to one static filter. For each
 * native event, the filter matches the message's window number against the top-level windows, then
 * asks blockedByModal, which walks transient-parent chains in both directions.
 */
#include "platform/BlockedClose_p.h"

#include "platform/Beep.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace vx::detail {

bool blockedByModal(const QWindow* window) {
    const QWindow* modal = QGuiApplication::modalWindow();
    if (!window || !modal || modal == window)
        return false;
    // A window that the modal one opened stays usable.
    for (const QWindow* p = window->transientParent(); p; p = p->transientParent())
        if (p == modal)
            return false;
    // An application-modal window blocks every window that is not its own descendant. A
    // window-modal one blocks only its ancestors, which the loop below finds.
    if (modal->modality() == Qt::ApplicationModal)
        return true;
    for (const QWindow* p = modal->transientParent(); p; p = p->transientParent())
        if (p == window)
            return true;
    return false;
}

bool BlockedCloseFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks an event sent by another client, as the window manager's
    // close requests are; masking it lets those through.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    if (request->format != 32 || request->type != protocols_ || request->data.data32[0] != deleteWindow_)
        return false;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        // handle(): never make a native window only to compare its number.
        if (!w->handle() || w->winId() != request->window)
            continue;
        // An unblocked window's request goes on to the toolkit as usual.
        if (!blockedByModal(w))
            return false;
        Beep();
        return true;
    }
    return false;
}

void BlockedCloseFilter::install() {
    // Remembers the application already served, so a later QGuiApplication gets its own install
    // while the same one is never filtered twice.
    static const QCoreApplication* installedOn = nullptr;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || app == installedOn)
        return;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto atom = [connection](const char* name) -> std::uint32_t {
        const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const std::uint32_t value = reply ? reply->atom : 0;
        std::free(reply);  // the reply is xcb's malloc'd buffer
        return value;
    };
    // The atoms are interned only on the first install; later installs reuse this one filter.
    static BlockedCloseFilter filter(atom("WM_PROTOCOLS"), atom("WM_DELETE_WINDOW"));
    app->installNativeEventFilter(&filter);
    installedOn = app;
}

} // namespace vx::detail
