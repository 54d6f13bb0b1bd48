/*
 * Turns the selector and class names the Cocoa code uses into runtime references. Each accessor
 * looks its name up again on every call, through the bound sel_registerName or objc_getClass.
 */
#include "brevallo/cocoa/runtime.h"

#include <string_view>

#include "vexil/core/nogc.h"

namespace brevallo::cocoa {

namespace {

Sel selector(std::string_view name) {
    // The runtime takes C strings, so the view is copied into a zero-terminated buffer that lives
    // until the lookup returns.
    vexil::core::ZString<char> text(name);
    return sel_registerName(text.text());
}

Id classNamed(std::string_view name) {
    vexil::core::ZString<char> text(name);
    return objc_getClass(text.text());
}

}  // namespace

Sel selSendEvent() { return selector("sendEvent:"); }
Sel selRemoveFromSuperview() { return selector("removeFromSuperview"); }
Sel selContentView() { return selector("contentView"); }
Sel selNextEventMatchingMask() { return selector("nextEventMatchingMask:"); }
Sel selRelease() { return selector("release"); }
Id classNSString() { return classNamed("NSString"); }
Sel selStringWithCharactersLength() { return selector("stringWithCharacters:length:"); }
Sel selInvalidate() { return selector("invalidate"); }
Id classNSDate() { return classNamed("NSDate"); }
Sel selTimeIntervalSinceReferenceDate() { return selector("timeIntervalSinceReferenceDate"); }

}  // namespace brevallo::cocoa
