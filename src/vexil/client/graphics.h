#pragma once
// The editor as the client framework sees it. The client creates its editor
// lazily and destroys it with itself; a format adapter opens and closes its
// window on the host's main thread.

#include <cstdint>

#include "vexil/client/daw.h"

namespace vexil::client {

// The native window kind that IGraphics::openUI passes on to the window
// layer. On Windows, 0 and 1 both select the Win32 child window and any other
// value yields no window. The VST adapter passes 0.
enum class WindowBackend : int32_t {
    platformDefault = 0,
    win32 = 1,
};

class IGraphics {
public:
    // Editors are destroyed through this interface (deleteWithFree).
    virtual ~IGraphics() = default;

    // Creates the editor window as a child of `parentWindow` and returns its
    // native handle. Main thread.
    virtual void* openUI(void* parentWindow, void* controlInfo, DAW daw, WindowBackend backend) = 0;

    // Destroys the editor window; the editor object stays. Main thread.
    virtual void closeUI() = 0;

    // The editor's size in pixels.
    virtual void getGUISize(int* width, int* height) = 0;
};

}  // namespace vexil::client
