/*
 * Binds the Component Manager function pointers declared in the header. Each kSymbols entry pairs
 * a name with a store into one of those pointers, and bindSymbols resolves and stores them in
 * table order.
 */
#include "brevallo/carbon/coreservices.h"

namespace brevallo::carbon {

namespace {

// The order here is the binding order, and symbols() reports this same table.
constexpr SymbolBinding kSymbols[] = {
    bindingOf<SetComponentInstanceStorage>("SetComponentInstanceStorage"),
    bindingOf<GetComponentInstanceStorage>("GetComponentInstanceStorage"),
    bindingOf<GetComponentInfo>("GetComponentInfo"),
};

}  // namespace

std::span<const SymbolBinding> BrevalloCoreServicesLoader::symbols() { return kSymbols; }

void BrevalloCoreServicesLoader::bindSymbols() {
    for (const SymbolBinding& symbol : kSymbols) {
        void* address = nullptr;
        resolveSymbol(symbol.name, address);
        symbol.store(address);
    }
}

}  // namespace brevallo::carbon
