/*
 * Lists every runtime, Foundation and AppKit name the Cocoa loader binds, and binds them in two
 * steps around creating the common-modes NSString. The table order is the binding order, so
 * symbols() reports exactly what bindSymbols stores. The string needs objc_getClass,
 * sel_registerName and objc_msgSend bound first, which is why the last entry waits until the
 * string exists.
 */
#include "brevallo/cocoa/cocoa.h"

#include "brevallo/cocoa/foundation.h"

namespace brevallo::cocoa {

namespace {

// objc_msgSend_fpret exists only in the 32-bit x86 runtime; there it follows
// objc_msgSend_stret.
#if defined(__i386__) || defined(_M_IX86)
#define BREVALLO_COCOA_FPRET bindingOf<objc_msgSend_fpret>("objc_msgSend_fpret"),
#else
#define BREVALLO_COCOA_FPRET
#endif

// The runtime, then Foundation, then (after the common-modes string is made)
// AppKit: NSApplicationLoad must stay the last entry.
constexpr SymbolBinding kSymbols[] = {
    bindingOf<objc_registerClassPair>("objc_registerClassPair"),
    bindingOf<class_addIvar>("class_addIvar"),
    bindingOf<class_addMethod>("class_addMethod"),
    bindingOf<objc_allocateClassPair>("objc_allocateClassPair"),
    bindingOf<objc_disposeClassPair>("objc_disposeClassPair"),
    bindingOf<objc_getClass>("objc_getClass"),
    bindingOf<objc_lookUpClass>("objc_lookUpClass"),
    bindingOf<objc_msgSend>("objc_msgSend"),
    bindingOf<objc_msgSendSuper>("objc_msgSendSuper"),
    bindingOf<objc_msgSend_stret>("objc_msgSend_stret"),
    BREVALLO_COCOA_FPRET
    bindingOf<object_getClassName>("object_getClassName"),
    bindingOf<object_getInstanceVariable>("object_getInstanceVariable"),
    bindingOf<object_setInstanceVariable>("object_setInstanceVariable"),
    bindingOf<sel_registerName>("sel_registerName"),
    bindingOf<class_getInstanceMethod>("class_getInstanceMethod"),
    bindingOf<method_setImplementation>("method_setImplementation"),
    bindingOf<class_addProtocol>("class_addProtocol"),
    bindingOf<objc_getProtocol>("objc_getProtocol"),
    bindingOf<objc_allocateProtocol>("objc_allocateProtocol"),
    bindingOf<objc_registerProtocol>("objc_registerProtocol"),
    bindingOf<class_conformsToProtocol>("class_conformsToProtocol"),
    bindingOf<protocol_addMethodDescription>("protocol_addMethodDescription"),
    bindingOf<NSLog>("NSLog"),
    bindingOf<NSAllocateMemoryPages>("NSAllocateMemoryPages"),
    bindingOf<NSDeallocateMemoryPages>("NSDeallocateMemoryPages"),
    bindingOf<NSApplicationLoad>("NSApplicationLoad"),
};

#undef BREVALLO_COCOA_FPRET

}  // namespace

std::span<const SymbolBinding> BrevalloCocoaLoader::symbols() { return kSymbols; }

void BrevalloCocoaLoader::bindSymbols() {
    // Resolves one name, with resolveSymbol filling the address by reference, and writes that
    // address into the pointer the entry stores to.
    auto bind = [this](const SymbolBinding& symbol) {
        void* address = nullptr;
        resolveSymbol(symbol.name, address);
        symbol.store(address);
    };
    std::span<const SymbolBinding> all(kSymbols);
    // Every entry but the last: the table holds 26 entries, or 27 with the x86 fpret binding, so
    // 25 or 26 are bound before the string is made.
    for (const SymbolBinding& symbol : all.first(all.size() - 1)) bind(symbol);
    // Needs objc_getClass, sel_registerName and objc_msgSend, bound above.
    runLoopCommonModes = stringWithCharacters(u"kCFRunLoopCommonModes");
    // This is whichever entry ends the table, currently NSApplicationLoad; moving another name to
    // the end would bind that name here instead, after the string.
    bind(all.back());
}

}  // namespace brevallo::cocoa
