/*
 * Declares the CoreFoundation calls the macOS code uses as process-wide function pointers, all
 * null until BrevalloCoreFoundationLoader::bindSymbols stores each resolved address. It also
 * declares three callback records for containers that hold CoreFoundation objects. The same call
 * fills those records after its loop, so neither the pointers nor the records are usable before
 * binding. The forwarders adapt CFRetain and CFRelease to the callback shapes, which take an
 * allocator first.
 */
#pragma once
// CoreFoundation bindings: reference counting, arrays, dictionaries, strings,
// data, numbers, bundles and URLs, and the three callback records that make
// CoreFoundation containers retain and release CoreFoundation objects.

#include <cstdint>
#include <span>
#include <string_view>

#include "brevallo/binding.h"
#include "brevallo/carbon/coreaudio.h"
#include "vexil/core/sharedlib.h"

namespace brevallo::carbon {

using CFTypeRef = const void*;
using CFIndex = intptr_t;
using CFHashCode = uintptr_t;
using CFOptionFlags = uintptr_t;
using CFStringEncoding = uint32_t;
using CFNumberType = CFIndex;
using CFComparisonResult = CFIndex;

// These incomplete types only give each Ref alias a distinct pointer type; their contents are
// never read.
struct OpaqueCFAllocator;
struct OpaqueCFString;
struct OpaqueCFArray;
struct OpaqueCFDictionary;
struct OpaqueCFData;
struct OpaqueCFNumber;
struct OpaqueCFBundle;
struct OpaqueCFURL;
using CFAllocatorRef = const OpaqueCFAllocator*;
using CFStringRef = const OpaqueCFString*;
using CFMutableArrayRef = OpaqueCFArray*;
using CFDictionaryRef = const OpaqueCFDictionary*;
using CFMutableDictionaryRef = OpaqueCFDictionary*;
using CFDataRef = const OpaqueCFData*;
using CFNumberRef = const OpaqueCFNumber*;
using CFBundleRef = OpaqueCFBundle*;
using CFURLRef = const OpaqueCFURL*;

// The callback records, in the layouts CoreFoundation reads them.
using CFRetainCallBack = const void* (*)(CFAllocatorRef allocator, const void* value);
using CFReleaseCallBack = void (*)(CFAllocatorRef allocator, const void* value);
using CFCopyDescriptionCallBack = CFStringRef (*)(const void* value);
using CFEqualCallBack = Boolean (*)(const void* value1, const void* value2);
using CFHashCallBack = CFHashCode (*)(const void* value);

// Field order must match what CFArrayCreateMutable reads through its callBacks pointer: version,
// then retain, release, copyDescription and equal.
struct CFArrayCallBacks {
    CFIndex version;
    CFRetainCallBack retain;
    CFReleaseCallBack release;
    CFCopyDescriptionCallBack copyDescription;
    CFEqualCallBack equal;
};

// Same as the array record, with a trailing hash slot that the dictionary uses for its keys.
struct CFDictionaryKeyCallBacks {
    CFIndex version;
    CFRetainCallBack retain;
    CFReleaseCallBack release;
    CFCopyDescriptionCallBack copyDescription;
    CFEqualCallBack equal;
    CFHashCallBack hash;
};

// Values need no hash, so this record stops at equal, like the array one.
struct CFDictionaryValueCallBacks {
    CFIndex version;
    CFRetainCallBack retain;
    CFReleaseCallBack release;
    CFCopyDescriptionCallBack copyDescription;
    CFEqualCallBack equal;
};

using CFRetainFn = CFTypeRef(CFTypeRef object);
using CFReleaseFn = void(CFTypeRef object);
using CFEqualFn = Boolean(CFTypeRef object1, CFTypeRef object2);
using CFHashFn = CFHashCode(CFTypeRef object);
using CFCopyDescriptionFn = CFStringRef(CFTypeRef object);
using CFArrayCreateMutableFn = CFMutableArrayRef(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFArrayCallBacks* callBacks);
using CFArrayAppendValueFn = void(CFMutableArrayRef array, const void* value);
using CFAllocatorAllocateFn = void*(CFAllocatorRef allocator, CFIndex size, CFOptionFlags hint);
using CFAllocatorDeallocateFn = void(CFAllocatorRef allocator, void* block);
using CFBundleGetMainBundleFn = CFBundleRef();
using CFBundleGetBundleWithIdentifierFn = CFBundleRef(CFStringRef identifier);
using CFBundleCopyBundleURLFn = CFURLRef(CFBundleRef bundle);
using CFBundleCopyResourcesDirectoryURLFn = CFURLRef(CFBundleRef bundle);
using CFURLGetFileSystemRepresentationFn = Boolean(CFURLRef url, Boolean resolveAgainstBase, uint8_t* buffer,
                                                   CFIndex maxBufferLength);
using CFStringCreateWithCStringFn = CFStringRef(CFAllocatorRef allocator, const char* text,
                                                CFStringEncoding encoding);
using CFStringGetLengthFn = CFIndex(CFStringRef string);
using CFStringGetCStringFn = Boolean(CFStringRef string, char* buffer, CFIndex bufferSize,
                                     CFStringEncoding encoding);
using CFStringCreateCopyFn = CFStringRef(CFAllocatorRef allocator, CFStringRef string);
using CFStringCompareFn = CFComparisonResult(CFStringRef string1, CFStringRef string2, CFOptionFlags options);
using CFStringCreateWithFormatFn = CFStringRef(CFAllocatorRef allocator, CFDictionaryRef formatOptions,
                                               CFStringRef format, ...);
using CFDataCreateFn = CFDataRef(CFAllocatorRef allocator, const uint8_t* bytes, CFIndex length);
using CFDataGetLengthFn = CFIndex(CFDataRef data);
using CFDataGetBytePtrFn = const uint8_t*(CFDataRef data);
using CFDictionaryCreateMutableFn = CFMutableDictionaryRef(CFAllocatorRef allocator, CFIndex capacity,
                                                           const CFDictionaryKeyCallBacks* keyCallBacks,
                                                           const CFDictionaryValueCallBacks* valueCallBacks);
using CFDictionaryGetValueFn = const void*(CFDictionaryRef dictionary, const void* key);
using CFDictionarySetValueFn = void(CFMutableDictionaryRef dictionary, const void* key, const void* value);
using CFNumberCreateFn = CFNumberRef(CFAllocatorRef allocator, CFNumberType type, const void* valuePtr);
using CFNumberGetValueFn = Boolean(CFNumberRef number, CFNumberType type, void* valuePtr);

// One process-wide pointer per function, null until the loader stores its address. They are
// inline, so every includer shares the same variable.
inline CFRetainFn* CFRetain = nullptr;
inline CFReleaseFn* CFRelease = nullptr;
inline CFEqualFn* CFEqual = nullptr;
inline CFHashFn* CFHash = nullptr;
inline CFCopyDescriptionFn* CFCopyDescription = nullptr;
// CFArrayCreateMutable reads the callBacks record passed to it, so pass &typeArrayCallBacks only
// after binding has filled it.
inline CFArrayCreateMutableFn* CFArrayCreateMutable = nullptr;
inline CFArrayAppendValueFn* CFArrayAppendValue = nullptr;
// size is a signed CFIndex; a block from this call goes back through CFAllocatorDeallocate with
// the same allocator.
inline CFAllocatorAllocateFn* CFAllocatorAllocate = nullptr;
inline CFAllocatorDeallocateFn* CFAllocatorDeallocate = nullptr;
inline CFBundleGetMainBundleFn* CFBundleGetMainBundle = nullptr;
inline CFBundleGetBundleWithIdentifierFn* CFBundleGetBundleWithIdentifier = nullptr;
inline CFBundleCopyBundleURLFn* CFBundleCopyBundleURL = nullptr;
inline CFBundleCopyResourcesDirectoryURLFn* CFBundleCopyResourcesDirectoryURL = nullptr;
// maxBufferLength is the byte size of buffer; the call returns false when the path does not fit.
inline CFURLGetFileSystemRepresentationFn* CFURLGetFileSystemRepresentation = nullptr;
inline CFStringCreateWithCStringFn* CFStringCreateWithCString = nullptr;
inline CFStringGetLengthFn* CFStringGetLength = nullptr;
// bufferSize counts the terminating zero; the call returns false when the text does not fit in the
// buffer or the encoding.
inline CFStringGetCStringFn* CFStringGetCString = nullptr;
inline CFStringCreateCopyFn* CFStringCreateCopy = nullptr;
inline CFStringCompareFn* CFStringCompare = nullptr;
// Variadic: the arguments after format are passed as the format string's conversions require.
inline CFStringCreateWithFormatFn* CFStringCreateWithFormat = nullptr;
inline CFDataCreateFn* CFDataCreate = nullptr;
inline CFDataGetLengthFn* CFDataGetLength = nullptr;
inline CFDataGetBytePtrFn* CFDataGetBytePtr = nullptr;
// Takes the key and value records by pointer; typeDictionaryKeyCallBacks and
// typeDictionaryValueCallBacks make the dictionary retain what it stores.
inline CFDictionaryCreateMutableFn* CFDictionaryCreateMutable = nullptr;
// Returns the stored value without a retain, so the caller does not release it.
inline CFDictionaryGetValueFn* CFDictionaryGetValue = nullptr;
inline CFDictionarySetValueFn* CFDictionarySetValue = nullptr;
// valuePtr points at a value of the C type that type names; CFNumberGetValue returns false when
// the conversion loses precision.
inline CFNumberCreateFn* CFNumberCreate = nullptr;
inline CFNumberGetValueFn* CFNumberGetValue = nullptr;

// The records for containers of CoreFoundation objects: retain and release
// go through forwarders to the bound CFRetain / CFRelease (the allocator is
// ignored), the rest are the bound functions themselves. All zero until the
// loader fills them right after binding.
inline CFArrayCallBacks typeArrayCallBacks{};
// The only record with a hash slot; the loader fills it with the bound CFHash.
inline CFDictionaryKeyCallBacks typeDictionaryKeyCallBacks{};
inline CFDictionaryValueCallBacks typeDictionaryValueCallBacks{};

// The forwarders the records hold: the value goes to the bound CFRetain or
// CFRelease, whose result is returned.
const void* retainForwarder(CFAllocatorRef allocator, const void* value);
// Ignores the allocator. CFRelease is read at the moment of the call, so the forwarder is only
// usable after binding.
void releaseForwarder(CFAllocatorRef allocator, const void* value);

// Binds the CoreFoundation functions above, then fills the three records.
// Empty library name in this build.
class BrevalloCoreFoundationLoader : public vexil::core::SharedLibLoader {
public:
    // The library name is passed straight to SharedLibLoader.
    explicit BrevalloCoreFoundationLoader(std::string_view libraryName = {}) : SharedLibLoader(libraryName) {}
    // Resolves every name of symbols(), in order (a missing one stops the
    // process), then fills the callback records.
    void bindSymbols() override;
    // Static, since the list is one constant shared by every loader.
    static std::span<const SymbolBinding> symbols();
};

}  // namespace brevallo::carbon
