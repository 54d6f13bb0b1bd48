#pragma once
// Where the product's client meets its editor. The client makes its editor
// and feeds the output scope only through these two functions, so that the
// editor (TarvisenGUI, tarvisen/gui.h) stays out of the audio path's headers.

#include "vexil/client/graphics.h"

namespace tarvisen {

class TarvisenClient;

// Main thread, once per client: the product's editor for `client`, made with
// createWithMalloc and owned by the client from then on.
vexil::client::IGraphics* createEditor(TarvisenClient& client);

// Audio thread, never waits; called while the client holds `editor` through
// tryAcquireEditor. Hands one processed block to the editor's output scope
// when `editor` is the product's editor; anything else is ignored.
void feedEditor(vexil::client::IGraphics* editor, const float* samples, int frames, float sampleRate);

}  // namespace tarvisen
