#pragma once
// Objective-C runtime, Foundation and AppKit bindings. The runtime functions
// let the framework's macOS code register classes and send messages; the
// message wrappers in runtime.h, foundation.h and appkit.h are built on them.
//
// objc_msgSend and its relatives have no fixed signature: each call site
// casts the bound pointer to the exact signature of the message it sends
// (receiver, selector, arguments), so they are bound as untyped functions.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "brevallo/binding.h"
#include "vexil/core/sharedlib.h"

namespace brevallo::cocoa {

struct ObjcObject;
struct ObjcSelector;
struct ObjcClass;
struct ObjcMethod;
struct ObjcIvar;
struct ObjcProtocol;
using Id = ObjcObject*;  // any Cocoa object reference; nil is null
using Sel = ObjcSelector*;
using Class = ObjcClass*;
using Method = ObjcMethod*;
using Ivar = ObjcIvar*;
using Protocol = ObjcProtocol;
using BOOL = signed char;  // the x86 runtimes' BOOL
using NSUInteger = uintptr_t;
using NSInteger = intptr_t;
using Imp = void (*)();      // a method implementation, cast to its real type where called
using MsgSendFn = void();    // the messengers, cast to the message's signature where called

using objc_registerClassPairFn = void(Class cls);
using class_addIvarFn = BOOL(Class cls, const char* name, size_t size, uint8_t alignment, const char* types);
using class_addMethodFn = BOOL(Class cls, Sel name, Imp imp, const char* types);
using objc_allocateClassPairFn = Class(Class superclass, const char* name, size_t extraBytes);
using objc_disposeClassPairFn = void(Class cls);
using objc_getClassFn = Id(const char* name);
using objc_lookUpClassFn = Id(const char* name);
using object_getClassNameFn = const char*(Id object);
using object_getInstanceVariableFn = Ivar(Id object, const char* name, void** outValue);
using object_setInstanceVariableFn = Ivar(Id object, const char* name, void* value);
using sel_registerNameFn = Sel(const char* name);
using class_getInstanceMethodFn = Method(Class cls, Sel name);
using method_setImplementationFn = Imp(Method method, Imp imp);
using class_addProtocolFn = BOOL(Class cls, Protocol* protocol);
using objc_getProtocolFn = Protocol*(const char* name);
using objc_allocateProtocolFn = Protocol*(const char* name);
using objc_registerProtocolFn = void(Protocol* protocol);
using class_conformsToProtocolFn = BOOL(Class cls, Protocol* protocol);
using protocol_addMethodDescriptionFn = void(Protocol* protocol, Sel name, const char* types,
                                             BOOL isRequiredMethod, BOOL isInstanceMethod);
using NSLogFn = void(Id format, ...);
using NSAllocateMemoryPagesFn = void*(NSUInteger bytes);
using NSDeallocateMemoryPagesFn = void(void* pointer, NSUInteger bytes);
using NSApplicationLoadFn = BOOL();

inline objc_registerClassPairFn* objc_registerClassPair = nullptr;
inline class_addIvarFn* class_addIvar = nullptr;
inline class_addMethodFn* class_addMethod = nullptr;
inline objc_allocateClassPairFn* objc_allocateClassPair = nullptr;
inline objc_disposeClassPairFn* objc_disposeClassPair = nullptr;
inline objc_getClassFn* objc_getClass = nullptr;
inline objc_lookUpClassFn* objc_lookUpClass = nullptr;
inline MsgSendFn* objc_msgSend = nullptr;
inline MsgSendFn* objc_msgSendSuper = nullptr;
inline MsgSendFn* objc_msgSend_stret = nullptr;
// Bound in the 32-bit x86 build only, where floating-point results need it.
inline MsgSendFn* objc_msgSend_fpret = nullptr;
inline object_getClassNameFn* object_getClassName = nullptr;
inline object_getInstanceVariableFn* object_getInstanceVariable = nullptr;
inline object_setInstanceVariableFn* object_setInstanceVariable = nullptr;
inline sel_registerNameFn* sel_registerName = nullptr;
inline class_getInstanceMethodFn* class_getInstanceMethod = nullptr;
inline method_setImplementationFn* method_setImplementation = nullptr;
inline class_addProtocolFn* class_addProtocol = nullptr;
inline objc_getProtocolFn* objc_getProtocol = nullptr;
inline objc_allocateProtocolFn* objc_allocateProtocol = nullptr;
inline objc_registerProtocolFn* objc_registerProtocol = nullptr;
inline class_conformsToProtocolFn* class_conformsToProtocol = nullptr;
inline protocol_addMethodDescriptionFn* protocol_addMethodDescription = nullptr;
inline NSLogFn* NSLog = nullptr;
inline NSAllocateMemoryPagesFn* NSAllocateMemoryPages = nullptr;
inline NSDeallocateMemoryPagesFn* NSDeallocateMemoryPages = nullptr;
inline NSApplicationLoadFn* NSApplicationLoad = nullptr;

// The NSString holding "kCFRunLoopCommonModes" (the run-loop mode a timer
// needs to keep firing while menus track or windows resize); made by the
// Cocoa loader between its Foundation and AppKit bindings. Nil before.
inline Id runLoopCommonModes = nullptr;

// Binds the Objective-C runtime, then Foundation, then makes
// runLoopCommonModes, then binds AppKit's NSApplicationLoad. Empty library
// name in this build.
class BrevalloCocoaLoader : public vexil::core::SharedLibLoader {
public:
    explicit BrevalloCocoaLoader(std::string_view libraryName = {}) : SharedLibLoader(libraryName) {}
    // A missing name stops the process.
    void bindSymbols() override;
    // Every name bound, in binding order (the string is made after the
    // Foundation names, before the last one).
    static std::span<const SymbolBinding> symbols();
};

}  // namespace brevallo::cocoa
