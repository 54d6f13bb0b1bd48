#include <dlfcn.h>

#include "library.h"

namespace vsthost {

Library::~Library() { close(); }

bool Library::open(const std::string& path, std::string& error) {
    close();
    // RTLD_LOCAL keeps each plug-in's symbols to itself; RTLD_NOW reports a
    // missing dependency here rather than in the middle of a call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* message = dlerror();
        error = message ? message : "dlopen failed";
        return false;
    }
    return true;
}

void* Library::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

void Library::close() {
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace vsthost
