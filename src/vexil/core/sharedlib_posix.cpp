/*
 * POSIX side of SharedLibLoader: openLibrary keeps one dlopen handle, resolveSymbolAddress looks
 * names up through it and stops the process on any miss, and the destructor closes it.
 */
#include <dlfcn.h>

#include "vexil/core/fatal.h"
#include "vexil/core/nogc.h"
#include "vexil/core/sharedlib.h"

namespace vexil::core {

SharedLibLoader::~SharedLibLoader() {
    if (moduleHandle_) dlclose(moduleHandle_);
}

bool SharedLibLoader::openLibrary() {
    if (moduleHandle_) return true;
    ZString<char> name(libraryName_);
    // RTLD_NOW resolves the library's references while opening, so an unresolvable one makes
    // dlopen fail here.
    moduleHandle_ = dlopen(name.text(), RTLD_NOW | RTLD_LOCAL);
    return moduleHandle_ != nullptr;
}

void* SharedLibLoader::resolveSymbolAddress(std::string_view name) {
    void* address = nullptr;
    if (moduleHandle_) {
        ZString<char> z(name);
        address = dlsym(moduleHandle_, z.text());
    }
    if (!address) stopProcess("missing library symbol");
    return address;
}

}  // namespace vexil::core
