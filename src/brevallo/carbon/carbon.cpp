/*
 * Lists the Carbon symbols that BrevalloCarbonLoader binds. bindSymbols walks the list in order,
 * resolving each name and storing its address into the process-wide pointer that entry names, and
 * symbols() returns the same list.
 */
#include "brevallo/carbon/carbon.h"

namespace brevallo::carbon {

namespace {

// CreateUserPaneControl exists only for 32-bit Carbon; there it follows
// GetWindowEventTarget.
#if defined(__i386__) || defined(_M_IX86)
#define BREVALLO_CARBON_USER_PANE bindingOf<CreateUserPaneControl>("CreateUserPaneControl"),
#else
#define BREVALLO_CARBON_USER_PANE
#endif

// On 32-bit x86 the macro inserts CreateUserPaneControl right after GetWindowEventTarget.
// Elsewhere it expands to nothing, so the list has one entry fewer and that pointer stays null.
constexpr SymbolBinding kSymbols[] = {
    bindingOf<GetMainEventLoop>("GetMainEventLoop"),
    bindingOf<InstallEventHandler>("InstallEventHandler"),
    bindingOf<GetControlEventTarget>("GetControlEventTarget"),
    bindingOf<GetWindowEventTarget>("GetWindowEventTarget"),
    BREVALLO_CARBON_USER_PANE
    bindingOf<GetWindowAttributes>("GetWindowAttributes"),
    bindingOf<HIViewGetRoot>("HIViewGetRoot"),
    bindingOf<HIViewFindByID>("HIViewFindByID"),
    bindingOf<HIViewSetNeedsDisplayInRect>("HIViewSetNeedsDisplayInRect"),
    bindingOf<HIViewAddSubview>("HIViewAddSubview"),
    bindingOf<SizeControl>("SizeControl"),
    bindingOf<GetEventClass>("GetEventClass"),
    bindingOf<GetEventKind>("GetEventKind"),
    bindingOf<GetEventParameter>("GetEventParameter"),
    bindingOf<RemoveEventLoopTimer>("RemoveEventLoopTimer"),
    bindingOf<RemoveEventHandler>("RemoveEventHandler"),
    bindingOf<InstallEventLoopTimer>("InstallEventLoopTimer"),
    bindingOf<HIPointConvert>("HIPointConvert"),
    bindingOf<HIViewGetBounds>("HIViewGetBounds"),
};

#undef BREVALLO_CARBON_USER_PANE

}  // namespace

std::span<const SymbolBinding> BrevalloCarbonLoader::symbols() { return kSymbols; }

void BrevalloCarbonLoader::bindSymbols() {
    for (const SymbolBinding& symbol : kSymbols) {
        // Starts null for each entry, so if resolveSymbol leaves it unfilled, the store writes
        // null.
        void* address = nullptr;
        resolveSymbol(symbol.name, address);
        symbol.store(address);
    }
}

}  // namespace brevallo::carbon
