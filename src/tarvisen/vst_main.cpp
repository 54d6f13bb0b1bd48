// The plug-in binary's entry point: VSTPluginMain, also exported as main
// (the name older hosts look for). The library itself runs nothing when it is
// loaded; every call of the entry point makes a new, independent instance of
// the product's client behind its own AEffect record.

#include "tarvisen/tarvisen.h"
#include "vexil/vst/client.h"

namespace {

// Until the product's editor is part of the build, the plug-in reports no
// editor, so that hosts show their own parameter controls rather than ask for
// a window that cannot come.
#if __has_include("tarvisen/gui.h")
constexpr bool kEditorBuilt = true;
#else
constexpr bool kEditorBuilt = false;
#endif

}  // namespace

#define VEXIL_EXPORT extern "C" __attribute__((visibility("default")))

VEXIL_EXPORT vexil::vst::AEffect* VEXIL_VST_CALL VSTPluginMain(vexil::vst::audioMasterCallback callback) {
    vexil::vst::AEffect* effect = vexil::vst::vstEntry<tarvisen::TarvisenClient>(callback);
    if (effect && !kEditorBuilt) effect->flags &= ~vexil::vst::effFlagsHasEditor;
    return effect;
}

#if !defined(_WIN32)
// On Windows the module-definition file exports the same routine as main.
VEXIL_EXPORT vexil::vst::AEffect* vstMainAlias(vexil::vst::audioMasterCallback callback) __asm__("main");
vexil::vst::AEffect* vstMainAlias(vexil::vst::audioMasterCallback callback) { return VSTPluginMain(callback); }
#endif
