/*
 * Windows side of SharedLibLoader: openLibrary keeps a LoadLibraryA module in the untyped
 * moduleHandle_, resolveSymbolAddress finds names with GetProcAddress and stops the process on any
 * miss, and the destructor frees the module.
 */
#include <windows.h>

#include "vexil/core/fatal.h"
#include "vexil/core/nogc.h"
#include "vexil/core/sharedlib.h"

namespace vexil::core {

SharedLibLoader::~SharedLibLoader() {
    if (moduleHandle_) FreeLibrary(static_cast<HMODULE>(moduleHandle_));
}

bool SharedLibLoader::openLibrary() {
    if (moduleHandle_) return true;
    ZString<char> name(libraryName_);
    moduleHandle_ = LoadLibraryA(name.text());
    return moduleHandle_ != nullptr;
}

void* SharedLibLoader::resolveSymbolAddress(std::string_view name) {
    FARPROC address = nullptr;
    if (moduleHandle_) {
        ZString<char> z(name);
        address = GetProcAddress(static_cast<HMODULE>(moduleHandle_), z.text());
    }
    if (!address) stopProcess("missing library symbol");
    // GetProcAddress yields a FARPROC function pointer; converting it to void* lets both platforms
    // share one signature.
    return reinterpret_cast<void*>(address);
}

}  // namespace vexil::core
