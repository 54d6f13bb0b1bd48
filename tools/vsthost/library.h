#pragma once
// Opening a plug-in library by path and finding its entry point
// (dlopen / LoadLibrary). Failures come back as a message, never as a stop.

#include <string>

namespace vsthost {

class Library {
public:
    Library() = default;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Opens `path`; on failure returns false and sets `error`.
    bool open(const std::string& path, std::string& error);
    // The address of an exported symbol, or null.
    void* symbol(const char* name) const;
    void close();
    bool isOpen() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

}  // namespace vsthost
