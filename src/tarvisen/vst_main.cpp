// The plug-in binary's entry point: VSTPluginMain, also exported as main
// (the name older hosts look for). The library itself runs nothing when it is
// loaded; every call of the entry point makes a new, independent instance of
// the product's client behind its own AEffect record.

#include "tarvisen/tarvisen.h"
#include "vexil/vst/client.h"

namespace {

// Whether hosts are told that the plug-in has an editor (createEditor in
// tarvisen/editorlink.cpp makes it). Off, hosts show their own parameter
// controls; the dispatcher's editor opcodes reach the client's editor either way.
constexpr bool kReportEditor = true;

}  // namespace

#define VEXIL_EXPORT extern "C" __attribute__((visibility("default")))

VEXIL_EXPORT vexil::vst::AEffect* VEXIL_VST_CALL VSTPluginMain(vexil::vst::audioMasterCallback callback) {
    vexil::vst::AEffect* effect = vexil::vst::vstEntry<tarvisen::TarvisenClient>(callback);
    if (effect && !kReportEditor) effect->flags &= ~vexil::vst::effFlagsHasEditor;
    return effect;
}

#if !defined(_WIN32)
// On Windows the module-definition file exports the same routine as main.
VEXIL_EXPORT vexil::vst::AEffect* vstMainAlias(vexil::vst::audioMasterCallback callback) __asm__("main");
vexil::vst::AEffect* vstMainAlias(vexil::vst::audioMasterCallback callback) { return VSTPluginMain(callback); }
#endif
