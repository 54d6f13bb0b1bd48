/*
 * Implements the Foundation messages by casting the bound objc_msgSend to each message's
 * signature. Receivers and selectors come from the runtime.h lookups, which are made on each call.
 */
#include "brevallo/cocoa/foundation.h"

#include "brevallo/cocoa/runtime.h"
#include "vexil/core/nogc.h"

namespace brevallo::cocoa {

void release(Id object) {
    reinterpret_cast<void (*)(Id, Sel)>(objc_msgSend)(object, selRelease());
}

void invalidate(Id timer) {
    reinterpret_cast<void (*)(Id, Sel)>(objc_msgSend)(timer, selInvalidate());
}

Id stringWithCharacters(std::u16string_view text) {
    // The copy adds the terminator, but the length sent is text.size(), so a text of 5 characters
    // sends length 5.
    vexil::core::ZString<char16_t> characters(text);
    return reinterpret_cast<Id (*)(Id, Sel, const char16_t*, NSUInteger)>(objc_msgSend)(
        classNSString(), selStringWithCharactersLength(), characters.text(), text.size());
}

double timeIntervalSinceReferenceDate() {
    return reinterpret_cast<double (*)(Id, Sel)>(objc_msgSend)(classNSDate(),
                                                              selTimeIntervalSinceReferenceDate());
}

}  // namespace brevallo::cocoa
