#pragma once
// CoreServices bindings: the Component Manager calls through which an Audio
// Unit keeps its per-instance storage and reads its own description.

#include <span>
#include <string_view>

#include "brevallo/binding.h"
#include "brevallo/carbon/coreaudio.h"
#include "vexil/core/sharedlib.h"

namespace brevallo::carbon {

struct OpaqueComponent;
struct OpaqueComponentInstance;
using Component = OpaqueComponent*;
using ComponentInstance = OpaqueComponentInstance*;
using Handle = char**;
struct ComponentDescription;  // passed by pointer only

using SetComponentInstanceStorageFn = void(ComponentInstance instance, Handle storage);
using GetComponentInstanceStorageFn = Handle(ComponentInstance instance);
using GetComponentInfoFn = OSErr(Component component, ComponentDescription* description, Handle name,
                                 Handle info, Handle icon);

inline SetComponentInstanceStorageFn* SetComponentInstanceStorage = nullptr;
inline GetComponentInstanceStorageFn* GetComponentInstanceStorage = nullptr;
inline GetComponentInfoFn* GetComponentInfo = nullptr;

// Binds the CoreServices functions above. The library name is empty in this
// build: nothing opens CoreServices here (a macOS build passes the
// framework's path and opens it before binding).
class BrevalloCoreServicesLoader : public vexil::core::SharedLibLoader {
public:
    explicit BrevalloCoreServicesLoader(std::string_view libraryName = {}) : SharedLibLoader(libraryName) {}
    // Resolves every name of symbols(), in order; a missing one stops the process.
    void bindSymbols() override;
    static std::span<const SymbolBinding> symbols();
};

}  // namespace brevallo::carbon
