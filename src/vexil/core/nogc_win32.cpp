#include <windows.h>
#include <shellapi.h>

#include "vexil/core/nogc.h"

namespace vexil::core {

void systemOpenURL(const char* address) {
    // The result is not examined: an address that cannot be opened is ignored.
    ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace vexil::core
