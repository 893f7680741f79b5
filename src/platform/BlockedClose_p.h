#pragma once
// Platform-internal. While a modal window is open (the lister window, a message box),
// the toolkit drops the window manager's close request for every window that the modal
// one blocks, without a word: the user clicks a close box and nothing happens. Such a
// close is refused as every refused close is, with a beep. The request is caught where
// it arrives from the X server, before the toolkit drops it; other displays are left alone.

#include <QAbstractNativeEventFilter>

#include <cstdint>

class QWindow;

namespace vx::detail {

class BlockedCloseFilter : public QAbstractNativeEventFilter {
public:
    // The two atoms that make a close request: WM_PROTOCOLS and WM_DELETE_WINDOW.
    BlockedCloseFilter(std::uint32_t protocols, std::uint32_t deleteWindow)
        : protocols_(protocols), deleteWindow_(deleteWindow) {}
    // True (the request is taken) when it is a close request for a blocked window.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Installs the filter on the application once, when it runs on an X display.
    static void install();

private:
    std::uint32_t protocols_;
    std::uint32_t deleteWindow_;
};

// Whether a modal window keeps the user from `window`.
bool blockedByModal(const QWindow* window);

} // namespace vx::detail
