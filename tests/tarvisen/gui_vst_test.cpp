// The editor through the VST 2.4 interface, as a host drives it: the flag,
// the rectangle, opening (a headless window stands for the host's), a frame
// painted through that path, closing and reopening, and closing the plug-in
// while the editor is open.

#include <gtest/gtest.h>

#include "editorframe.h"
#include "tarvisen/gui.h"
#include "tarvisen/tarvisen.h"
#include "vexil/vst/aeffect.h"
#include "vexil/vst/client.h"

using namespace vexil::vst;
using tarvisen::editorframe::HeadlessWindows;

namespace {

VstIntPtr VEXIL_VST_CALL host(AEffect*, int32_t opcode, int32_t, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

VstIntPtr dispatch(AEffect* e, int32_t opcode, void* ptr = nullptr, VstIntPtr value = 0) {
    return e->dispatcher(e, opcode, 0, value, ptr, 0.0f);
}

TEST(EditorThroughVst, OpensPaintsClosesAndReopens) {
    HeadlessWindows windows;
    AEffect* e = vstEntry<tarvisen::TarvisenClient>(&host);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->flags & effFlagsHasEditor);

    ERect* rect = nullptr;
    ASSERT_EQ(dispatch(e, effEditGetRect, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 412);
    EXPECT_EQ(rect->right, 666);

    vexil::gui::GUIGraphics* editor = nullptr;
    uint64_t firstHash = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(dispatch(e, effEditOpen), 1);
        auto* w = HeadlessWindows::last();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isOpen());
        // One editor for the plug-in's life, whatever the openings.
        if (round == 0) editor = HeadlessWindows::lastEditor();
        EXPECT_EQ(HeadlessWindows::lastEditor(), editor);
        EXPECT_NE(dynamic_cast<tarvisen::TarvisenGUI*>(editor), nullptr);
        w->waitEventAndDispatch();
        w->waitEventAndDispatch();
        const uint64_t h = tarvisen::editorframe::hashPixels(w->framebuffer());
        if (round == 0) firstHash = h;
        EXPECT_EQ(h, firstHash);
        EXPECT_EQ(dispatch(e, effEditClose), 1);
        EXPECT_EQ(editor->window, nullptr);
    }
    // A host that closes the plug-in with its editor open.
    EXPECT_EQ(dispatch(e, effEditOpen), 1);
    dispatch(e, effClose);
}

}  // namespace
