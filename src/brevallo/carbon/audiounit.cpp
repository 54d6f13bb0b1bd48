/*
 * Holds the two symbol lists behind the AudioUnit and AudioToolbox loaders. Each loader's
 * bindSymbols walks only its own list, resolving every name and storing the address into the
 * matching process-wide pointer, and symbols() returns that same list.
 */
#include "brevallo/carbon/audiounit.h"

namespace brevallo::carbon {

namespace {

constexpr SymbolBinding kAudioUnitSymbols[] = {
    bindingOf<AudioUnitGetProperty>("AudioUnitGetProperty"),
    bindingOf<AudioUnitRender>("AudioUnitRender"),
};

constexpr SymbolBinding kAudioToolboxSymbols[] = {
    bindingOf<AUEventListenerNotify>("AUEventListenerNotify"),
};

}  // namespace

std::span<const SymbolBinding> BrevalloAudioUnitLoader::symbols() { return kAudioUnitSymbols; }

void BrevalloAudioUnitLoader::bindSymbols() {
    for (const SymbolBinding& symbol : kAudioUnitSymbols) {
        void* address = nullptr;
        // address starts null for each entry, so a name resolveSymbol leaves unfilled is stored as
        // null.
        resolveSymbol(symbol.name, address);
        symbol.store(address);
    }
}

std::span<const SymbolBinding> BrevalloAudioToolboxLoader::symbols() { return kAudioToolboxSymbols; }

void BrevalloAudioToolboxLoader::bindSymbols() {
    for (const SymbolBinding& symbol : kAudioToolboxSymbols) {
        void* address = nullptr;
        resolveSymbol(symbol.name, address);
        symbol.store(address);
    }
}

}  // namespace brevallo::carbon
