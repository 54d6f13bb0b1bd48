/*
 * Writes a fatal reason to stderr, flushed before the abort so it is not lost; a null reason
 * prints a placeholder.
 */
#include "vexil/core/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace vexil::core {

void stopProcess(const char* reason) noexcept {
    std::fputs("vexil: fatal: ", stderr);
    std::fputs(reason ? reason : "(no reason)", stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

void onOutOfMemory() noexcept {
    stopProcess("out of memory");
}

}  // namespace vexil::core
