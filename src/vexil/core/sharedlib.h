#pragma once
// SharedLibLoader: the base of the classes that bind a system library's
// functions by name at run time. A subclass lists its symbols and resolves
// each one, in its list order, with resolveSymbol from bindSymbols. Every
// listed symbol is required: a missing one stops the process.
//
// The library is opened by openLibrary before bindSymbols runs and stays open
// until the loader is destroyed, so bound pointers stay valid as long as the
// loader lives. The Windows plug-in never creates a loader.

#include <string_view>

namespace vexil::core {

class SharedLibLoader {
public:
    // Stores the name (which must outlive the loader); opens nothing.
    explicit SharedLibLoader(std::string_view libraryName) : libraryName_(libraryName) {}
    // Closes the library when it was opened.
    virtual ~SharedLibLoader();
    SharedLibLoader(const SharedLibLoader&) = delete;
    SharedLibLoader& operator=(const SharedLibLoader&) = delete;

    // Resolves every symbol of the subclass.
    virtual void bindSymbols() = 0;

    // Opens the library by its name (LoadLibrary / dlopen); false when it
    // cannot be opened. Opening an open loader does nothing.
    bool openLibrary();
    bool isOpen() const { return moduleHandle_ != nullptr; }
    std::string_view libraryName() const { return libraryName_; }

protected:
    // Looks `name` up in the library and stores its address in `out`. A
    // symbol that is not found (or a library that is not open) stops the
    // process.
    template <class Fn>
    void resolveSymbol(std::string_view name, Fn*& out) {
        out = reinterpret_cast<Fn*>(resolveSymbolAddress(name));
    }

    void* resolveSymbolAddress(std::string_view name);

private:
    std::string_view libraryName_;
    void* moduleHandle_ = nullptr;  // HMODULE on Windows, dlopen handle elsewhere
};

}  // namespace vexil::core
