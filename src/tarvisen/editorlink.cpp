#include "tarvisen/editorlink.h"

#include "tarvisen/gui.h"
#include "vexil/core/nogc.h"

namespace tarvisen {

vexil::client::IGraphics* createEditor(TarvisenClient& client) {
    return vexil::core::createWithMalloc<TarvisenGUI>(client);
}

void feedEditor(vexil::client::IGraphics* editor, const float* samples, int frames, float sampleRate) {
    // A cast, not a search: no allocation, no lock.
    if (auto* gui = dynamic_cast<TarvisenGUI*>(editor)) gui->feedWaveform(samples, frames, sampleRate);
}

}  // namespace tarvisen
