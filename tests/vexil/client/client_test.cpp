/*
 * Tests the plugin client against fake products, and most of them check the editor's life. It
 * builds each client through `createClient` from a `Recipe`. The tests check that the builders run
 * in order after construction and that channel maxima come from the IO configurations. They check
 * that names are cut to a caller's buffer and that host parameter sets reach the audio reads. The
 * editor is created on the first size request, acquired by one holder at a time without waiting,
 * and reopened with a fresh host query. Destroying the client waits until the audio thread lets
 * the editor go.
 */
#include "vexil/client/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fakes.h"

using namespace vexil::client;
using namespace vexil::client::testing;
using vexil::core::createWithMalloc;
using vexil::core::HeapPtr;

namespace {

// An editor that counts opens and closes and keeps the arguments of the last open. Its fixed 666 x
// 412 size is what `editorSize` reports. Its destructor bumps an optional shared counter so a test
// can see when the client frees it.
class FakeEditor : public IGraphics {
public:
    explicit FakeEditor(std::atomic<int>* destroyed = nullptr) : destroyed_(destroyed) {}
    ~FakeEditor() override {
        if (destroyed_) ++*destroyed_;
    }

    int opened = 0, closed = 0;
    DAW lastDAW = DAW::unknown;
    WindowBackend lastBackend = WindowBackend::win32;
    void* lastParent = nullptr;

    // Returns itself as the window handle, so a test can cast what `openEditor` returns back to
    // `FakeEditor` and read its counters.
    void* openUI(void* parent, void*, DAW daw, WindowBackend backend) override {
        ++opened;
        lastParent = parent;
        lastDAW = daw;
        lastBackend = backend;
        return this;
    }
    void closeUI() override { ++closed; }
    void getGUISize(int* w, int* h) override {
        *w = 666;
        *h = 412;
    }

private:
    // May be null; the destructor counts only when a counter was given.
    std::atomic<int>* destroyed_;
};

// The factory copies the counter pointer, so every editor it makes reports to the same counter.
Recipe withEditor(std::atomic<int>* destroyed = nullptr) {
    Recipe r;
    r.info.hasEditor = true;
    r.graphics = [destroyed] { return createWithMalloc<FakeEditor>(destroyed); };
    return r;
}

TEST(Client, InitialisationRunsTheProductsBuildersInOrderAfterItsConstructor) {
    std::vector<std::string> calls;
    Recipe r;
    r.calls = &calls;
    r.parameters = [] {
        return std::vector<Parameter*>{createWithMalloc<BoolParameter>(0, "A", true),
                                       createWithMalloc<LinearFloatParameter>(1, "B", "", 0.0f, 2.0f, 0.5f)};
    };
    Client* seenByPresets = nullptr;
    // The presets builder runs after the parameters builder, so by then parameter 1 already points
    // back at the client.
    r.presets = [&](Client& c) {
        // The parameters know their client by the time presets are built.
        seenByPresets = c.parameterAt(1)->client();
        return std::vector<Preset*>{c.makeDefaultPreset()};
    };
    HeapPtr<TestClient> client = createClient<TestClient>(r);
    EXPECT_EQ(calls, (std::vector<std::string>{"makePluginInfo", "buildIOConfigurations", "buildParameters",
                                                "buildPresets"}));
    EXPECT_TRUE(client->builderSawConstructedProduct);
    EXPECT_EQ(seenByPresets, client.get());
    ASSERT_EQ(client->parameters().size(), 2u);
    EXPECT_EQ(client->parameterAt(0)->client(), client.get());

    // The default preset stores normalized values: the bool's true gives 1.0, and B's default 0.5
    // in the range 0 to 2 gives 0.5 / 2 = 0.25.
    Preset* defaults = client->presetBank()->presetAt(0);
    EXPECT_EQ(defaults->name(), "Default");
    ASSERT_EQ(defaults->normalizedValues().size(), 2u);
    EXPECT_EQ(defaults->normalizedValues()[0], 1.0f);
    EXPECT_EQ(defaults->normalizedValues()[1], 0.25f);
}

// Each maximum is taken over all configurations on its own: {6, 0} and {0, 8} give 6 inputs and 8
// outputs, though no one configuration has both. An empty list gives 0 and 0.
TEST(Client, ChannelMaximaComeFromTheConfigurations) {
    struct Case {
        std::vector<IOConfiguration> configurations;
        int maxIn, maxOut;
    };
    const Case cases[] = {
        {{{1, 1}, {2, 1}, {1, 2}, {2, 2}}, 2, 2},
        {{{1, 2}}, 1, 2},
        {{}, 0, 0},
        {{{6, 0}, {0, 8}}, 6, 8},
    };
    for (const Case& c : cases) {
        Recipe r;
        r.configurations = c.configurations;
        auto client = createClient<TestClient>(r);
        EXPECT_EQ(client->maxInputChannels(), c.maxIn);
        EXPECT_EQ(client->maxOutputChannels(), c.maxOut);
        EXPECT_EQ(client->ioConfigurations().size(), c.configurations.size());
    }
}

TEST(Client, DescribesItself) {
    PluginInfo defaults;
    EXPECT_EQ(defaults.vendorName, "Fablo Audio");
    EXPECT_EQ(std::string(defaults.vendorUniqueId.data(), 4), "Fblo");
    EXPECT_EQ(defaults.pluginName, "Crumblizer");
    EXPECT_EQ(std::string(defaults.pluginUniqueId.data(), 4), "FaCr");
    EXPECT_EQ(defaults.version.vstVersionNumber(), 0);
    EXPECT_FALSE(defaults.hasEditor);
    EXPECT_FALSE(defaults.isInstrument);

    Recipe r;
    r.info.pluginUniqueId = fourChars("@v11");
    r.info.version = {1, 2, 0};
    r.info.isInstrument = true;
    auto client = createClient<TestClient>(r);
    int32_t id = client->pluginUniqueId();
    // Compares bytes rather than an integer value, so the id must hold the four characters in
    // memory order whatever the host's byte order.
    EXPECT_EQ(std::memcmp(&id, "@v11", 4), 0) << "memory order";
    EXPECT_EQ(client->pluginVersion().vstVersionNumber(), 1200);
    EXPECT_TRUE(client->isInstrument());
    EXPECT_FALSE(client->hasEditor());
    EXPECT_EQ(client->vendorName(), "Fablo Audio");
    EXPECT_EQ(client->pluginName(), "Crumblizer");
    EXPECT_EQ(client->latencyInSamples(), 0);
    // Both checks fit major * 1000 + minor * 100 + patch * 10: 1.2.0 gives 1200, and 2.10.3 gives
    // 2000 + 1000 + 30 = 3030, where minor 10 spills into the thousands.
    EXPECT_EQ((PluginVersion{2, 10, 3}.vstVersionNumber()), 3030);
}

TEST(Client, FullNameIsCutToTheBuffer) {
    auto client = createClient<TestClient>(Recipe{});
    char buffer[64];
    client->fullName(buffer, 64);
    EXPECT_STREQ(buffer, "Fablo Audio Crumblizer");
    // A size of 6 leaves room for five characters plus the terminator, hence "Fablo".
    client->fullName(buffer, 6);
    EXPECT_STREQ(buffer, "Fablo");
    std::strcpy(buffer, "kept");
    // A size of zero or below must not write at all, not even a terminator, so the earlier text
    // survives.
    client->fullName(buffer, 0);
    client->fullName(buffer, -5);
    EXPECT_STREQ(buffer, "kept");
}

TEST(Client, DefaultPresetOfAClientWithoutParameters) {
    auto client = createClient<TestClient>(Recipe{});
    HeapPtr<Preset> p(client->makeDefaultPreset());
    EXPECT_EQ(p->name(), "Default");
    EXPECT_TRUE(p->normalizedValues().empty());
    // Making a default preset does not add it to the bank; this recipe builds no presets, so the
    // bank stays empty.
    EXPECT_EQ(client->presetBank()->numPresets(), 0);
}

TEST(Client, HostSetsAndAudioReadsGoThroughTheParameters) {
    Recipe r;
    r.parameters = [] {
        return std::vector<Parameter*>{createWithMalloc<GainParameter>(0, "Gain", 6.0, 0.0),
                                       createWithMalloc<LinearFloatParameter>(1, "Mix", "%", 0.0f, 100.0f, 100.0f)};
    };
    auto client = createClient<TestClient>(r);
    EXPECT_EQ(client->floatParameterValue(1), 100.0f);
    // Normalized 0.25 on the 0 to 100 Mix range reads back as 25.
    client->setParameterNormalized(1, 0.25f);
    EXPECT_EQ(client->floatParameterValue(1), 25.0f);
    client->setParameterNormalized(0, 0.0f);
    // A gain at normalized 0 reads as minus infinity, silence in decibels.
    EXPECT_EQ(client->floatParameterValue(0), -std::numeric_limits<float>::infinity());
}

TEST(ClientEditor, NoEditorMeansNothingIsCreated) {
    auto client = createClient<TestClient>(Recipe{});
    int w = -1, h = -1;
    // With no editor, the graphics factory is never called, and closing is harmless.
    EXPECT_FALSE(client->editorSize(&w, &h));
    client->closeEditor();
    EXPECT_EQ(client->tryAcquireEditor(), nullptr);
    EXPECT_EQ(client->graphicsCreated, 0);
}

TEST(ClientEditor, IsCreatedOnceOnTheFirstRequest) {
    auto client = createClient<TestClient>(withEditor());
    // Acquiring and closing do not create the editor; only a size request does.
    EXPECT_EQ(client->tryAcquireEditor(), nullptr) << "nothing to acquire yet";
    client->closeEditor();
    EXPECT_EQ(client->graphicsCreated, 0);
    int w = 0, h = 0;
    ASSERT_TRUE(client->editorSize(&w, &h));
    EXPECT_EQ(w, 666);
    EXPECT_EQ(h, 412);
    // A second size request reuses the editor made by the first, so the factory count stays at 1.
    ASSERT_TRUE(client->editorSize(&w, &h));
    EXPECT_EQ(client->graphicsCreated, 1);
}

TEST(ClientEditor, TryAcquireIsExclusiveAndNeverWaits) {
    auto client = createClient<TestClient>(withEditor());
    int w, h;
    client->editorSize(&w, &h);
    IGraphics* first = client->tryAcquireEditor();
    ASSERT_NE(first, nullptr);
    // While the editor is held, a second acquire returns null at once instead of blocking. After a
    // release, the same object can be acquired again.
    EXPECT_EQ(client->tryAcquireEditor(), nullptr);
    client->releaseEditor();
    EXPECT_EQ(client->tryAcquireEditor(), first);
    client->releaseEditor();
}

TEST(ClientEditor, OpeningAsksTheHostProgramEveryTime) {
    EventLog log;
    RecordingHost host(log, DAW::reaper);
    auto client = createClient<TestClient>(withEditor());
    client->setHostCommand(&host);
    int parent;
    void* handle = client->openEditor(&parent, nullptr, WindowBackend::platformDefault);
    auto* editor = static_cast<FakeEditor*>(handle);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->lastDAW, DAW::reaper);
    EXPECT_EQ(editor->lastParent, &parent);
    EXPECT_EQ(editor->lastBackend, WindowBackend::platformDefault);
    client->closeEditor();
    host.setDAW(DAW::ardour);
    client->openEditor(&parent, nullptr, WindowBackend::win32);
    EXPECT_EQ(editor->lastDAW, DAW::ardour);
    // The host's program is asked on each open, two queries in all, while the editor object is
    // built once and reused after the close.
    EXPECT_EQ(host.dawQueries, 2);
    EXPECT_EQ(editor->opened, 2);
    EXPECT_EQ(editor->closed, 1);
    EXPECT_EQ(client->graphicsCreated, 1);
}

TEST(ClientEditor, AProductWithoutAnEditorObjectOpensNothing) {
    Recipe r;
    // Promising an editor without a graphics factory makes the size, open and acquire calls all
    // fail with false or null.
    r.info.hasEditor = true;  // but createGraphics gives null
    auto client = createClient<TestClient>(r);
    int w, h;
    EXPECT_FALSE(client->editorSize(&w, &h));
    EXPECT_EQ(client->openEditor(nullptr, nullptr, WindowBackend::platformDefault), nullptr);
    EXPECT_EQ(client->tryAcquireEditor(), nullptr);
}

TEST(ClientEditor, DestructionWaitsForTheAudioThreadToReleaseTheEditor) {
    std::atomic<int> destroyed{0};
    auto client = createClient<TestClient>(withEditor(&destroyed));
    int w, h;
    client->editorSize(&w, &h);

    // Released from the `HeapPtr` so that destruction can run on a separate thread while the audio
    // thread still holds the editor.
    TestClient* raw = client.release();
    std::atomic<bool> held{false}, letGo{false};
    std::atomic<IGraphics*> acquired{nullptr};
    std::thread audio([&] {
        acquired = raw->tryAcquireEditor();
        held = true;
        while (!letGo) std::this_thread::yield();
        raw->releaseEditor();
    });
    while (!held) std::this_thread::yield();
    ASSERT_NE(acquired.load(), nullptr);

    std::atomic<bool> gone{false};
    std::thread closer([&] {
        vexil::core::deleteWithFree(raw);
        gone = true;
    });
    // Gives destruction 50 ms in which to finish if it did not wait; both the client and the
    // editor must still be alive afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(gone);
    EXPECT_EQ(destroyed, 0) << "the editor must outlive the audio thread's hold";
    // Once the audio thread releases the editor, the blocked destructor can finish; the editor is
    // freed exactly once.
    letGo = true;
    audio.join();
    closer.join();
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
