#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "vexil/core/nogc.h"

namespace vexil::core {

// Starts `xdg-open ADDRESS` without a shell, detached: a short-lived child
// starts the opener as a grandchild and exits at once, so the opener is
// adopted by init and never left as a zombie of the host, and the host never
// waits for the browser. Between fork and exec only async-signal-safe calls
// are made (the host is multi-threaded); everything the child needs is ready
// before the fork.
void systemOpenURL(const char* address) {
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(address), nullptr};
    pid_t child = fork();
    if (child < 0) return;
    if (child == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0) {
            execvp(program, argv);
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace vexil::core
