#pragma once
// The one shared instance of a window class. instance<W>() returns the open window of
// class W, or builds one (std::make_shared<W>()) and opens it: its controls' Open and
// its Event_Open run inside the call, before the caller sees the window. Closing the
// window ends that instance; the next call builds a new one, whose Open runs again.
//
// Code that must outlive a turn of the event loop (a cooperative thread) keeps
// instancePtr<W>() and tests isClosed() before writing; asking instance<W>() again
// after the window closed would open a new one.

#include "platform/Window.h"

#include <memory>
#include <typeinfo>

namespace vx {

// The open window of exactly class W, or nullptr; never builds one.
template <class W>
std::shared_ptr<W> existingInstance() {
    for (const auto& w : Window::openWindows())
        if (w && typeid(*w) == typeid(W))
            return std::static_pointer_cast<W>(w);
    return nullptr;
}

template <class W>
bool hasInstance() {
    return existingInstance<W>() != nullptr;
}

template <class W>
std::shared_ptr<W> instancePtr() {
    if (auto w = existingInstance<W>())
        return w;
    auto w = std::make_shared<W>();
    w->open();
    return w;
}

// The reference stays valid while the window is open (the window layer holds it) and
// until the event loop next turns after it closed.
template <class W>
W& instance() {
    return *instancePtr<W>();
}

} // namespace vx
