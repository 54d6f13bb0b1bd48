#include "tarvisen/editorlink.h"

namespace tarvisen {

// No editor yet: the client reports none, and there is no scope to feed.

vexil::client::IGraphics* createEditor(TarvisenClient&) {
    return nullptr;
}

void feedEditor(vexil::client::IGraphics*, const float*, int, float) {}

}  // namespace tarvisen
