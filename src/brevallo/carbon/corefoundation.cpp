/*
 * Binds the CoreFoundation symbols, then builds the three container callback records from the
 * bound functions. bindSymbols must finish the loop before filling the records, because the
 * records copy CFCopyDescription, CFEqual and CFHash by value at that moment; filled any earlier,
 * they would hold nulls.
 */
#include "brevallo/carbon/corefoundation.h"

namespace brevallo::carbon {

namespace {

constexpr SymbolBinding kSymbols[] = {
    bindingOf<CFRetain>("CFRetain"),
    bindingOf<CFRelease>("CFRelease"),
    bindingOf<CFEqual>("CFEqual"),
    bindingOf<CFHash>("CFHash"),
    bindingOf<CFCopyDescription>("CFCopyDescription"),
    bindingOf<CFArrayCreateMutable>("CFArrayCreateMutable"),
    bindingOf<CFArrayAppendValue>("CFArrayAppendValue"),
    bindingOf<CFAllocatorAllocate>("CFAllocatorAllocate"),
    bindingOf<CFAllocatorDeallocate>("CFAllocatorDeallocate"),
    bindingOf<CFBundleGetMainBundle>("CFBundleGetMainBundle"),
    bindingOf<CFBundleGetBundleWithIdentifier>("CFBundleGetBundleWithIdentifier"),
    bindingOf<CFBundleCopyBundleURL>("CFBundleCopyBundleURL"),
    bindingOf<CFBundleCopyResourcesDirectoryURL>("CFBundleCopyResourcesDirectoryURL"),
    bindingOf<CFURLGetFileSystemRepresentation>("CFURLGetFileSystemRepresentation"),
    bindingOf<CFStringCreateWithCString>("CFStringCreateWithCString"),
    bindingOf<CFStringGetLength>("CFStringGetLength"),
    bindingOf<CFStringGetCString>("CFStringGetCString"),
    bindingOf<CFStringCreateCopy>("CFStringCreateCopy"),
    bindingOf<CFStringCompare>("CFStringCompare"),
    bindingOf<CFStringCreateWithFormat>("CFStringCreateWithFormat"),
    bindingOf<CFDataCreate>("CFDataCreate"),
    bindingOf<CFDataGetLength>("CFDataGetLength"),
    bindingOf<CFDataGetBytePtr>("CFDataGetBytePtr"),
    bindingOf<CFDictionaryCreateMutable>("CFDictionaryCreateMutable"),
    bindingOf<CFDictionaryGetValue>("CFDictionaryGetValue"),
    bindingOf<CFDictionarySetValue>("CFDictionarySetValue"),
    bindingOf<CFNumberCreate>("CFNumberCreate"),
    bindingOf<CFNumberGetValue>("CFNumberGetValue"),
};

}  // namespace

// Drops the allocator and returns CFRetain's result, fitting the CFRetainCallBack shape, which
// takes an allocator first.
const void* retainForwarder(CFAllocatorRef, const void* value) { return CFRetain(value); }

// Same adapter for release. It reads the CFRelease pointer at each call, so it only works once
// binding has run.
void releaseForwarder(CFAllocatorRef, const void* value) { CFRelease(value); }

std::span<const SymbolBinding> BrevalloCoreFoundationLoader::symbols() { return kSymbols; }

void BrevalloCoreFoundationLoader::bindSymbols() {
    for (const SymbolBinding& symbol : kSymbols) {
        void* address = nullptr;
        // Starts null for each entry, so a name resolveSymbol leaves unfilled is stored as null.
        resolveSymbol(symbol.name, address);
        symbol.store(address);
    }
    // Each record gets version 0, with the forwarders for retain and release. Only the key record
    // has a hash slot, which takes CFHash; the array and value records stop at equal.
    typeArrayCallBacks = {0, retainForwarder, releaseForwarder, CFCopyDescription, CFEqual};
    typeDictionaryKeyCallBacks = {0, retainForwarder, releaseForwarder, CFCopyDescription, CFEqual, CFHash};
    typeDictionaryValueCallBacks = {0, retainForwarder, releaseForwarder, CFCopyDescription, CFEqual};
}

}  // namespace brevallo::carbon
