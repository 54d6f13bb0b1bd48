#pragma once
// Shared by the loader tests: a loader that looks names up in a library
// (to learn where the fake frameworks put each symbol), and the checks that
// a loader lists exactly the expected names and binds each into its pointer.

#include <gtest/gtest.h>

#include <span>
#include <string_view>
#include <vector>

#include "brevallo/binding.h"
#include "vexil/core/sharedlib.h"

namespace brevallo::loadertest {

// Path of the fake frameworks, complete or lacking the last name of each list.
inline constexpr const char* kFakeFrameworks = BREVALLO_FAKE_FRAMEWORKS;
inline constexpr const char* kFakeFrameworksPartial = BREVALLO_FAKE_FRAMEWORKS_PARTIAL;

class SymbolLookup : public vexil::core::SharedLibLoader {
public:
    explicit SymbolLookup(const char* path) : SharedLibLoader(path) {}
    void bindSymbols() override {}
    // Stops the process when the name is missing.
    void* address(std::string_view name) { return resolveSymbolAddress(name); }
};

inline std::vector<std::string_view> namesOf(std::span<const SymbolBinding> symbols) {
    std::vector<std::string_view> names;
    for (const SymbolBinding& s : symbols) names.push_back(s.name);
    return names;
}

inline void clearPointers(std::span<const SymbolBinding> symbols) {
    for (const SymbolBinding& s : symbols) s.store(nullptr);
}

// Every pointer of the list holds the library's address for its own name.
inline void expectBoundTo(std::span<const SymbolBinding> symbols, SymbolLookup& library) {
    for (const SymbolBinding& s : symbols) {
        void* expected = library.address(s.name);
        EXPECT_NE(s.read(), nullptr) << s.name;
        EXPECT_EQ(s.read(), expected) << s.name;
    }
}

}  // namespace brevallo::loadertest
