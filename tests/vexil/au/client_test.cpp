// The Audio Unit client's host commands, checked against a fake
// AUEventListenerNotify put in place of the bound AudioToolbox function, and
// its teardown.

#include "vexil/au/client.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "../client/fakes.h"
#include "../core/concurrency_helpers.h"
#include "vexil/client/params.h"

using namespace vexil;
using namespace vexil::client;
using namespace vexil::client::testing;
using brevallo::carbon::AudioUnit;
using brevallo::carbon::AudioUnitEvent;

namespace vexil::au {
struct AUClientTestAccess {
    static core::LockedQueue<AUAudioThreadMessage>& queue(AUClient& c) { return c.messageQueue_; }
};
}  // namespace vexil::au

namespace {

// The event record as AudioToolbox reads it: the 32-bit kind, then the
// parameter (instance pointer, 32-bit id, scope, element) at pointer
// alignment.
static_assert(offsetof(AudioUnitEvent, mEventType) == 0);
static_assert(offsetof(AudioUnitEvent, mArgument) == alignof(void*));
static_assert(sizeof(AudioUnitEvent) == (sizeof(void*) == 8 ? 32 : 20));

struct Notified {
    const void* sendingListener;
    const void* sendingObject;
    uint32_t type;
    AudioUnit instance;
    uint32_t parameterId;
    uint32_t scope;
    uint32_t element;
};
std::vector<Notified> notified;

brevallo::carbon::OSStatus recordNotify(brevallo::carbon::AUEventListenerRef listener, void* object,
                                        const AudioUnitEvent* event) {
    const auto& p = event->mArgument.mParameter;
    notified.push_back({listener, object, event->mEventType, p.mAudioUnit, p.mParameterID, p.mScope, p.mElement});
    return 0;
}

// A client that reports its own destruction.
class TrackedClient : public TestClient {
public:
    TrackedClient(ClientKey key, Recipe recipe, bool* destroyed) : TestClient(key, std::move(recipe)), destroyed_(destroyed) {}
    ~TrackedClient() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

Recipe recipeWith(std::vector<IOConfiguration> configurations) {
    Recipe r;
    r.configurations = std::move(configurations);
    r.parameters = [] {
        std::vector<Parameter*> params;
        for (int i = 0; i < 3; ++i) params.push_back(core::createWithMalloc<BoolParameter>(i, "Switch", false));
        return params;
    };
    return r;
}

class AUClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        notified.clear();
        brevallo::carbon::AUEventListenerNotify = recordNotify;
        core::HeapPtr<Client> client(
            createClient<TrackedClient>(recipeWith({{1, 1}, {2, 2}}), &clientDestroyed).release());
        au = core::createWithMalloc<au::AUClient>(instance, std::move(client), DAW::logic);
    }
    void TearDown() override {
        core::deleteWithFree(au);
        brevallo::carbon::AUEventListenerNotify = nullptr;
    }

    AudioUnit instance = reinterpret_cast<AudioUnit>(uintptr_t{0xA0C0});
    bool clientDestroyed = false;
    au::AUClient* au = nullptr;
};

}  // namespace

TEST_F(AUClientTest, ParameterCommandsNotifyTheHostsListeners) {
    struct Case {
        void (*command)(IHostCommand&, int);
        int index;
        uint32_t eventType;
    };
    const Case cases[] = {
        {[](IHostCommand& h, int i) { h.beginParameterGesture(i); }, 2, 1},
        {[](IHostCommand& h, int i) { h.automateParameter(i, 0.75f); }, 1, 0},
        {[](IHostCommand& h, int i) { h.endParameterGesture(i); }, 0, 2},
        {[](IHostCommand& h, int i) { h.automateParameter(i, -3.0f); }, 0x7FFFFFFF, 0},
    };
    for (const Case& c : cases) {
        notified.clear();
        c.command(*au, c.index);
        ASSERT_EQ(notified.size(), 1u);
        const Notified& n = notified[0];
        EXPECT_EQ(n.type, c.eventType);
        EXPECT_EQ(n.instance, instance);
        EXPECT_EQ(n.parameterId, static_cast<uint32_t>(c.index));
        EXPECT_EQ(n.scope, 0u) << "global scope";
        EXPECT_EQ(n.element, 0u);
        EXPECT_EQ(n.sendingListener, nullptr);
        EXPECT_EQ(n.sendingObject, nullptr);
    }
}

TEST_F(AUClientTest, AnEditorGestureReachesTheHostThroughTheClient) {
    Client& client = *au->plugin();
    ASSERT_EQ(client.hostCommand(), au);
    auto& p = static_cast<BoolParameter&>(*client.parameterAt(1));
    p.beginGesture();
    p.setFromEditor(true);
    p.endGesture();
    ASSERT_EQ(notified.size(), 3u);
    EXPECT_EQ(notified[0].type, 1u);
    EXPECT_EQ(notified[1].type, 0u);
    EXPECT_EQ(notified[2].type, 2u);
    for (const Notified& n : notified) EXPECT_EQ(n.parameterId, 1u);
}

TEST_F(AUClientTest, ResizeIsRefusedWithoutAskingAndTheHostIsKnown) {
    EXPECT_FALSE(au->requestEditorResize(800, 600));
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(au->hostDAW(), DAW::logic);
    EXPECT_EQ(au->sampleRate(), 44100.0f);
    EXPECT_EQ(au->maxFrames(), 1024);
}

// Torn down with its message queue full (resets and MIDI events the audio
// thread never took): the messages are dropped without waiting for a reader,
// and the queue goes once, with the other members.
TEST_F(AUClientTest, DestructionDestroysTheClient) {
    core::testing::Watchdog watchdog("AU client teardown with queued messages", 60);
    auto& queue = au::AUClientTestAccess::queue(*au);
    for (size_t i = 0; i < au::AUClient::kMessageQueueCapacity; ++i) {
        au::AUAudioThreadMessage m;
        m.type = i % 2 ? au::AUAudioThreadMessage::Type::midi : au::AUAudioThreadMessage::Type::resetState;
        m.maxFrames = 512;
        m.sampleRate = 48000.0f;
        m.midiData[0] = 0x90;
        queue.pushBack(m);
    }
    EXPECT_FALSE(clientDestroyed);
    core::deleteWithFree(au);
    au = nullptr;
    EXPECT_TRUE(clientDestroyed);
    // The sanitizer builds find any buffer or array the teardown forgot.
}

TEST(AUClientTeardown, EveryChannelLayoutIsSetUpAndReleased) {
    // No inputs (an instrument), no outputs, mono, stereo and a wide layout:
    // the per-channel buffers and arrays are sized from the widest
    // configuration and all released (the sanitizer builds check the heap).
    const std::vector<std::vector<IOConfiguration>> layouts = {
        {{0, 2}}, {{1, 0}}, {{1, 1}}, {{1, 2}, {2, 2}}, {{2, 2}, {8, 6}},
    };
    for (const auto& layout : layouts) {
        bool destroyed = false;
        core::HeapPtr<Client> client(createClient<TrackedClient>(recipeWith(layout), &destroyed).release());
        Client* plugin = client.get();
        auto* au = core::createWithMalloc<au::AUClient>(nullptr, std::move(client), DAW::unknown);
        EXPECT_EQ(au->plugin(), plugin);
        EXPECT_EQ(plugin->hostCommand(), au);
        core::deleteWithFree(au);
        EXPECT_TRUE(destroyed);
    }
}
