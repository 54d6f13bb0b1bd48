/*
 * Puts stdout and stderr in binary mode, so no CR precedes LF.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform.h"

namespace vsthost {

void initPlatform() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace vsthost
