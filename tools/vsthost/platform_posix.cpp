#include "platform.h"

namespace vsthost {

void initPlatform() {}

}  // namespace vsthost
