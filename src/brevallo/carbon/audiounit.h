#pragma once
// AudioUnit and AudioToolbox bindings: reading a unit's properties, pulling
// audio through a unit, and telling the host's listeners about parameter
// changes and edit gestures.

#include <cstdint>
#include <span>
#include <string_view>

#include "brevallo/binding.h"
#include "brevallo/carbon/coreaudio.h"
#include "brevallo/carbon/coreservices.h"
#include "vexil/core/sharedlib.h"

namespace brevallo::carbon {

// An Audio Unit instance is a Component Manager instance.
using AudioUnit = ComponentInstance;
using AudioUnitPropertyID = uint32_t;
using AudioUnitParameterID = uint32_t;
using AudioUnitScope = uint32_t;
using AudioUnitElement = uint32_t;
using AudioUnitRenderActionFlags = uint32_t;

constexpr AudioUnitScope kAudioUnitScopeGlobal = 0;

// AudioToolbox's event kinds, as the event record carries them.
enum AudioUnitEventType : uint32_t {
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
    kAudioUnitEvent_PropertyChange = 3,
};

// Which parameter of which unit an event is about.
struct AudioUnitParameter {
    AudioUnit mAudioUnit;
    AudioUnitParameterID mParameterID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

// Which property of which unit an event is about (same layout as above).
struct AudioUnitProperty {
    AudioUnit mAudioUnit;
    AudioUnitPropertyID mPropertyID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

// The event record that AUEventListenerNotify reads: the kind, then the
// parameter or property it concerns.
struct AudioUnitEvent {
    AudioUnitEventType mEventType;
    union {
        AudioUnitParameter mParameter;
        AudioUnitProperty mProperty;
    } mArgument;
};

struct OpaqueAUEventListener;
using AUEventListenerRef = OpaqueAUEventListener*;

using AudioUnitGetPropertyFn = OSStatus(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                        AudioUnitElement element, void* outData, uint32_t* ioDataSize);
using AudioUnitRenderFn = OSStatus(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags,
                                   const AudioTimeStamp* timeStamp, uint32_t outputBusNumber,
                                   uint32_t numberFrames, AudioBufferList* ioData);
using AUEventListenerNotifyFn = OSStatus(AUEventListenerRef sendingListener, void* sendingObject,
                                         const AudioUnitEvent* event);

inline AudioUnitGetPropertyFn* AudioUnitGetProperty = nullptr;
inline AudioUnitRenderFn* AudioUnitRender = nullptr;
inline AUEventListenerNotifyFn* AUEventListenerNotify = nullptr;

// Binds the AudioUnit framework's functions above. Empty library name in this
// build (nothing opens the framework here).
class BrevalloAudioUnitLoader : public vexil::core::SharedLibLoader {
public:
    explicit BrevalloAudioUnitLoader(std::string_view libraryName = {}) : SharedLibLoader(libraryName) {}
    // Resolves every name of symbols(), in order; a missing one stops the process.
    void bindSymbols() override;
    static std::span<const SymbolBinding> symbols();
};

// Binds AudioToolbox's AUEventListenerNotify. Empty library name in this build.
class BrevalloAudioToolboxLoader : public vexil::core::SharedLibLoader {
public:
    explicit BrevalloAudioToolboxLoader(std::string_view libraryName = {}) : SharedLibLoader(libraryName) {}
    // Resolves every name of symbols(), in order; a missing one stops the process.
    void bindSymbols() override;
    static std::span<const SymbolBinding> symbols();
};

}  // namespace brevallo::carbon
