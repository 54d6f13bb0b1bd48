#pragma once
// Foundation messages: releasing an object, invalidating a timer, making an
// NSString from 16-bit text, and reading the current time. Each is one call
// of the bound objc_msgSend; the Cocoa loader must have bound the runtime.

#include <string_view>

#include "brevallo/cocoa/cocoa.h"

namespace brevallo::cocoa {

// "release" to any object.
void release(Id object);

// "invalidate" to a timer.
void invalidate(Id timer);

// "stringWithCharacters:length:" to the NSString class, with the text made
// zero-terminated and its length in 16-bit characters. The new (autoreleased)
// string.
Id stringWithCharacters(std::u16string_view text);

// "timeIntervalSinceReferenceDate" to the NSDate class: seconds since the
// first instant of 2001 (UTC).
double timeIntervalSinceReferenceDate();

// True when the reference is not nil.
inline bool isSet(Id object) { return object != nullptr; }

}  // namespace brevallo::cocoa
