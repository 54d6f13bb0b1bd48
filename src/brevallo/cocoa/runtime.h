#pragma once
// The selectors and classes the framework's Cocoa code sends to. Each
// accessor looks its name up through the bound runtime functions on every
// call (sel_registerName for selectors, objc_getClass for classes); the
// Cocoa loader must have bound them.

#include "brevallo/cocoa/cocoa.h"

namespace brevallo::cocoa {

Sel selSendEvent();                       // "sendEvent:"
Sel selRemoveFromSuperview();             // "removeFromSuperview"
Sel selContentView();                     // "contentView"
Sel selNextEventMatchingMask();           // "nextEventMatchingMask:"
Sel selRelease();                         // "release"
Id classNSString();                       // "NSString"
Sel selStringWithCharactersLength();      // "stringWithCharacters:length:"
Sel selInvalidate();                      // "invalidate"
Id classNSDate();                         // "NSDate"
Sel selTimeIntervalSinceReferenceDate();  // "timeIntervalSinceReferenceDate"

}  // namespace brevallo::cocoa
