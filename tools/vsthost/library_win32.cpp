#include <windows.h>

#include <vector>

#include "library.h"

namespace vsthost {

Library::~Library() { close(); }

bool Library::open(const std::string& path, std::string& error) {
    close();
    // The path is UTF-8 on the command line; wine maps a path starting with
    // '/' to the drive that holds the Unix root.
    int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        error = "the path is not valid UTF-8";
        return false;
    }
    std::vector<wchar_t> wide(static_cast<size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    HMODULE module = LoadLibraryW(wide.data());
    if (!module) {
        error = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return false;
    }
    handle_ = module;
    return true;
}

void* Library::symbol(const char* name) const {
    if (!handle_) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void Library::close() {
    if (handle_) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

}  // namespace vsthost
