/*
 * Sends the AppKit messages declared in the header. Each call casts the bound objc_msgSend to that
 * message's exact signature and passes a selector that is looked up again on every call.
 */
#include "brevallo/cocoa/appkit.h"

#include "brevallo/cocoa/runtime.h"

namespace brevallo::cocoa {

Id NSWindow::contentView() const {
    return reinterpret_cast<Id (*)(Id, Sel)>(objc_msgSend)(ref, selContentView());
}

Id NSWindow::nextEventMatchingMask(NSUInteger mask) const {
    return reinterpret_cast<Id (*)(Id, Sel, NSUInteger)>(objc_msgSend)(ref, selNextEventMatchingMask(), mask);
}

void sendEvent(Id receiver, Id event) {
    reinterpret_cast<void (*)(Id, Sel, Id)>(objc_msgSend)(receiver, selSendEvent(), event);
}

void removeFromSuperview(Id view) {
    reinterpret_cast<void (*)(Id, Sel)>(objc_msgSend)(view, selRemoveFromSuperview());
}

}  // namespace brevallo::cocoa
