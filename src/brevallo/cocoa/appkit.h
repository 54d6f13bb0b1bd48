#pragma once
// AppKit: plain value wrappers for window and responder references, and the
// messages the Cocoa window sends. Destroying a wrapper sends nothing: it
// never owns the object.

#include <cstddef>
#include <functional>

#include "brevallo/cocoa/cocoa.h"

namespace brevallo::cocoa {

// Every bit of an event mask: any kind of event.
constexpr NSUInteger kAnyEventMask = static_cast<NSUInteger>(-1);

struct NSResponder {
    Id ref = nullptr;
};

struct NSWindow {
    Id ref = nullptr;

    // "contentView": the window's content view.
    Id contentView() const;
    // "nextEventMatchingMask:" with `mask`: the next event of the window's
    // application that matches.
    Id nextEventMatchingMask(NSUInteger mask) const;

    friend bool operator==(const NSWindow& a, const NSWindow& b) { return a.ref == b.ref; }
};

// "sendEvent:" with `event` to `receiver` (the application dispatches it).
void sendEvent(Id receiver, Id event);

// "removeFromSuperview" to a view.
void removeFromSuperview(Id view);

}  // namespace brevallo::cocoa

// An NSWindow hashes as its reference.
template <>
struct std::hash<brevallo::cocoa::NSWindow> {
    size_t operator()(const brevallo::cocoa::NSWindow& window) const noexcept {
        return std::hash<const void*>{}(window.ref);
    }
};
