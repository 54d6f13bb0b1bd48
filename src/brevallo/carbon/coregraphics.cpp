/*
 * Lists the CoreGraphics symbols that BrevalloCoreGraphicsLoader binds. bindSymbols resolves each
 * one in order and stores the address into the matching process-wide pointer, and symbols()
 * returns the same list.
 */
#include "brevallo/carbon/coregraphics.h"

namespace brevallo::carbon {

namespace {

constexpr SymbolBinding kSymbols[] = {
    bindingOf<CGColorSpaceCreateDeviceRGB>("CGColorSpaceCreateDeviceRGB"),
    bindingOf<CGColorSpaceRelease>("CGColorSpaceRelease"),
    bindingOf<CGContextDrawImage>("CGContextDrawImage"),
    bindingOf<CGContextScaleCTM>("CGContextScaleCTM"),
    bindingOf<CGContextTranslateCTM>("CGContextTranslateCTM"),
    bindingOf<CGDataProviderCreateWithData>("CGDataProviderCreateWithData"),
    bindingOf<CGDataProviderRelease>("CGDataProviderRelease"),
    bindingOf<CGImageRelease>("CGImageRelease"),
    bindingOf<CGImageCreate>("CGImageCreate"),
    bindingOf<CGColorSpaceCreateWithName>("CGColorSpaceCreateWithName"),
};

}  // namespace

std::span<const SymbolBinding> BrevalloCoreGraphicsLoader::symbols() { return kSymbols; }

void BrevalloCoreGraphicsLoader::bindSymbols() {
    for (const SymbolBinding& symbol : kSymbols) {
        // Null for each entry, so if resolveSymbol leaves it unfilled, the pointer is stored as
        // null.
        void* address = nullptr;
        resolveSymbol(symbol.name, address);
        symbol.store(address);
    }
}

}  // namespace brevallo::carbon
