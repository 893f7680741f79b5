/*
 * Timer's state lives in Impl, which makes its QTimer on the first arm and routes each timeout to
 * fire(). Each setter updates the state and calls arm(), which stops the QTimer while the mode is
 * Off or the timer is disabled, and otherwise restarts its countdown. fire() turns a single-shot
 * timer Off before it runs a copy of Action. A shared alive flag tells fire() whether the Timer
 * was destroyed during that call.
 */
#include "platform/Timer.h"

#include "platform/Application_p.h"

#include <QTimer>

#include <algorithm>

namespace vx {

struct Timer::Impl {
    Timer* owner = nullptr;
    Mode mode = Mode::Off;
    int period = 1000;
    bool enabled = true;
    bool firing = false;
    // Shared with fire()'s local token, so the flag outlives Impl when the Action destroys the
    // Timer, and fire() can still read it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Made when first armed, so a Timer may be built before the toolkit runs.
    std::unique_ptr<QTimer> qt;

    void arm() {
        if (mode == Mode::Off || !enabled) {
            if (qt)
                qt->stop();
            return;
        }
        if (!qt) {
            qt = std::make_unique<QTimer>();
            qt->setTimerType(Qt::PreciseTimer);
            QObject::connect(qt.get(), &QTimer::timeout, qt.get(), [this] { fire(); });
        }
        qt->setSingleShot(mode == Mode::Single);
        qt->start(std::max(0, period));
    }

    void fire() {
        if (mode == Mode::Single) {
            mode = Mode::Off;
            qt->stop();
        }
        // A copy: the Action may replace itself or destroy the timer.
        std::function<void()> action = owner->Action;
        if (action) {
            firing = true;
            const std::shared_ptr<bool> token = alive;  // false once ~Timer has run
            detail::callGuarded(action);
            if (*token)
                firing = false;
        }
    }
};

Timer::Timer() : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
}

Timer::~Timer() {
    *impl_->alive = false;
    // A QTimer still emitting its timeout is handed to deleteLater instead of being deleted here
    // with Impl.
    if (impl_->qt) {
        impl_->qt->stop();
        impl_->qt->disconnect();
        // Destroyed from inside its own timeout: let Qt finish the emission first.
        if (impl_->firing)
            impl_->qt.release()->deleteLater();
    }
}

void Timer::setMode(Mode mode) {
    impl_->mode = mode;
    impl_->arm();
}

Timer::Mode Timer::mode() const {
    return impl_->mode;
}

void Timer::setPeriod(int milliseconds) {
    impl_->period = std::max(0, milliseconds);
    // Only a running timer restarts; a stopped or disabled one keeps the new period for its next
    // arm.
    if (active())
        impl_->arm();
}

int Timer::period() const {
    return impl_->period;
}

void Timer::setEnabled(bool enabled) {
    if (impl_->enabled == enabled)
        return;
    impl_->enabled = enabled;
    impl_->arm();
}

bool Timer::enabled() const {
    return impl_->enabled;
}

void Timer::Reset() {
    if (impl_->mode != Mode::Off)
        impl_->arm();
}

bool Timer::active() const {
    return impl_->mode != Mode::Off && impl_->enabled && impl_->qt && impl_->qt->isActive();
}

} // namespace vx
