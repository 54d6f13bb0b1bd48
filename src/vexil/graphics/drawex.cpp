#include "vexil/graphics/drawex.h"

namespace vexil::graphics {

// The owned image instances the system uses, compiled once here.
template class OwnedImage<RGBA>;
template class OwnedImage<L16>;

}  // namespace vexil::graphics
