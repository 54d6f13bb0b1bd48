#pragma once
// The list that a framework loader binds: each entry pairs a symbol name with
// the process-wide function pointer that receives its address. A loader's
// bindSymbols walks its list in order, resolving every name; the same list
// tells anyone (tests, diagnostics) exactly what the loader binds.
//
// The pointers are written once, by the loader's binding, and read by the
// framework's macOS code afterwards; before binding they are null.

#include <string_view>
#include <type_traits>

namespace brevallo {

struct SymbolBinding {
    std::string_view name;
    // Stores a resolved address into the entry's pointer.
    void (*store)(void* address);
    // Reads the entry's pointer back as an address (null before binding).
    void* (*read)();
};

// The entry binding `name` into `pointer`, a process-wide function pointer.
template <auto& pointer>
constexpr SymbolBinding bindingOf(std::string_view name) {
    using Pointer = std::remove_reference_t<decltype(pointer)>;
    static_assert(std::is_pointer_v<Pointer> && std::is_function_v<std::remove_pointer_t<Pointer>>,
                  "a binding targets a function pointer");
    return {name, [](void* address) { pointer = reinterpret_cast<Pointer>(address); },
            []() -> void* { return reinterpret_cast<void*>(pointer); }};
}

}  // namespace brevallo
