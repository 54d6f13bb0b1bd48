#include "vexil/graphics/mipmap.h"

namespace vexil::graphics {

// The mipmap instances the system uses, compiled once here.
template class Mipmap<RGBA>;
template class Mipmap<L16>;

}  // namespace vexil::graphics
