// The fake frameworks (see fakeframeworks.h). Every stub returns its own line
// number so that no two stubs can be folded into one address.

#include "fakeframeworks.h"

#include <cstring>
#include <deque>
#include <string>

#ifdef _WIN32
// Exports each stub with an unmangled C name, so the loaders find it under the plain framework
// name.
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// These distinct addresses are what the loader tests compare the bound pointers against, one
// expected address per name.
#define STUB(name) \
    FAKE_EXPORT int name() { return __LINE__; }

// The partial build leaves out the last name of each loader.
#ifdef BREVALLO_FAKE_PARTIAL
#define LAST_STUB(name)
#else
// In the full build the last names are ordinary stubs; with BREVALLO_FAKE_PARTIAL defined they
// expand to nothing, so binding fails on exactly those names.
#define LAST_STUB(name) STUB(name)
#endif

// AudioUnit, AudioToolbox
STUB(AudioUnitGetProperty)
LAST_STUB(AudioUnitRender)
LAST_STUB(AUEventListenerNotify)

// Carbon
STUB(GetMainEventLoop)
STUB(InstallEventHandler)
STUB(GetControlEventTarget)
STUB(GetWindowEventTarget)
STUB(CreateUserPaneControl)
STUB(GetWindowAttributes)
STUB(HIViewGetRoot)
STUB(HIViewFindByID)
STUB(HIViewSetNeedsDisplayInRect)
STUB(HIViewAddSubview)
STUB(SizeControl)
STUB(GetEventClass)
STUB(GetEventKind)
STUB(GetEventParameter)
STUB(RemoveEventLoopTimer)
STUB(RemoveEventHandler)
STUB(InstallEventLoopTimer)
STUB(HIPointConvert)
LAST_STUB(HIViewGetBounds)

// CoreFoundation
STUB(CFRetain)
STUB(CFRelease)
STUB(CFEqual)
STUB(CFHash)
STUB(CFCopyDescription)
STUB(CFArrayCreateMutable)
STUB(CFArrayAppendValue)
STUB(CFAllocatorAllocate)
STUB(CFAllocatorDeallocate)
STUB(CFBundleGetMainBundle)
STUB(CFBundleGetBundleWithIdentifier)
STUB(CFBundleCopyBundleURL)
STUB(CFBundleCopyResourcesDirectoryURL)
STUB(CFURLGetFileSystemRepresentation)
STUB(CFStringCreateWithCString)
STUB(CFStringGetLength)
STUB(CFStringGetCString)
STUB(CFStringCreateCopy)
STUB(CFStringCompare)
STUB(CFStringCreateWithFormat)
STUB(CFDataCreate)
STUB(CFDataGetLength)
STUB(CFDataGetBytePtr)
STUB(CFDictionaryCreateMutable)
STUB(CFDictionaryGetValue)
STUB(CFDictionarySetValue)
STUB(CFNumberCreate)
LAST_STUB(CFNumberGetValue)

// CoreGraphics
STUB(CGColorSpaceCreateDeviceRGB)
STUB(CGColorSpaceRelease)
STUB(CGContextDrawImage)
STUB(CGContextScaleCTM)
STUB(CGContextTranslateCTM)
STUB(CGDataProviderCreateWithData)
STUB(CGDataProviderRelease)
STUB(CGImageRelease)
STUB(CGImageCreate)
LAST_STUB(CGColorSpaceCreateWithName)

// CoreServices
STUB(SetComponentInstanceStorage)
STUB(GetComponentInstanceStorage)
LAST_STUB(GetComponentInfo)

// Objective-C runtime (objc_getClass, sel_registerName and objc_msgSend are
// working fakes, below)
STUB(objc_registerClassPair)
STUB(class_addIvar)
STUB(class_addMethod)
STUB(objc_allocateClassPair)
STUB(objc_disposeClassPair)
STUB(objc_lookUpClass)
STUB(objc_msgSendSuper)
STUB(objc_msgSend_stret)
STUB(objc_msgSend_fpret)
STUB(object_getClassName)
STUB(object_getInstanceVariable)
STUB(object_setInstanceVariable)
STUB(class_getInstanceMethod)
STUB(method_setImplementation)
STUB(class_addProtocol)
STUB(objc_getProtocol)
STUB(objc_allocateProtocol)
STUB(objc_registerProtocol)
STUB(class_conformsToProtocol)
STUB(protocol_addMethodDescription)

// Foundation, AppKit
STUB(NSLog)
STUB(NSAllocateMemoryPages)
STUB(NSDeallocateMemoryPages)
LAST_STUB(NSApplicationLoad)

namespace {

// One token per distinct name: the address of the interned copy.
const void* intern(std::deque<std::string>& names, const char* name) {
    // A linear search returns the existing copy for a repeated name, so the same name always gives
    // the same token.
    for (const std::string& known : names) {
        if (known == name) return known.c_str();
    }
    // A deque keeps its earlier strings in place as it grows, so tokens already handed out stay
    // valid after new names are added.
    names.emplace_back(name);
    return names.back().c_str();
}

// Classes and selectors are interned in separate lists, so a class and a selector of the same name
// get different tokens.
std::deque<std::string> classNames;
std::deque<std::string> selectorNames;
FakeStringMessage stringMessage;
char stringResult;

}  // namespace

FAKE_EXPORT const void* objc_getClass(const char* name) { return intern(classNames, name); }

FAKE_EXPORT const void* sel_registerName(const char* name) { return intern(selectorNames, name); }

// Called by the loader as stringWithCharacters:length: (receiver, selector,
// zero-terminated 16-bit text, length).
FAKE_EXPORT const void* objc_msgSend(const void* receiver, const void* selector, const char16_t* text,
                                     uintptr_t length) {
    // Each call overwrites the single record; only calls keeps a running count across calls.
    FakeStringMessage& m = stringMessage;
    ++m.calls;
    m.receiver = receiver;
    m.selector = selector;
    m.textLength = 0;
    // At most 63 characters are copied, so the zero written after them still fits in the 64-slot
    // buffer; longer text is cut there.
    while (text[m.textLength] != 0 && m.textLength < 63) {
        m.text[m.textLength] = text[m.textLength];
        ++m.textLength;
    }
    m.text[m.textLength] = 0;
    // The length argument is stored as given, apart from the counted characters, so tests can
    // compare the two.
    m.length = length;
    // Every call returns the address of stringResult, which the Cocoa test expects the loader to
    // keep.
    m.result = &stringResult;
    return m.result;
}

// Tests look this up by name in the opened library to read the record the fake keeps.
FAKE_EXPORT const FakeStringMessage* brevalloFakeStringMessage() { return &stringMessage; }
