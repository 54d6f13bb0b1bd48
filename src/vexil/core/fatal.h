#pragma once
// The system's one way to fail hard. A failed operating-system primitive, a
// missing library symbol and an exhausted heap all end here: the process
// stops. No C++ exception ever leaves the library, because a 32-bit host's
// frames cannot be unwound through.

namespace vexil::core {

// Writes `reason` to stderr and stops the process. Never returns.
[[noreturn]] void stopProcess(const char* reason) noexcept;

// The heap refused a non-zero request.
[[noreturn]] void onOutOfMemory() noexcept;

}  // namespace vexil::core
