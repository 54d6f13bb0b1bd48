// VSTHostFromClientPOV: the calls from the plug-in into the host.

#include <cmath>
#include <cstring>

#include "vexil/core/fpcontrol.h"
#include "vexil/vst/client.h"

namespace vexil::vst {

namespace {

constexpr const char* kCapabilityTexts[kHostCapabilityCount] = {
    "sendVstEvents",   "sendVstMidiEvent",  "sendVstTimeInfo",  "receiveVstEvents",
    "receiveVstMidiEvent", "reportConnectionChanges", "acceptIOChanges", "sizeWindow",
    "offline",         "openFileSelector",  "closeFileSelector", "startStopProcess",
    "shellCategory",   "sendVstMidiEventFlagIsRealtime", "supplyIdle",
};

constexpr const char* kUnknown = "unknown";

// The answer's low 32 bits: hosts differ in what they put in the rest.
int32_t low32(VstIntPtr answer) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uintptr_t>(answer))); }

}  // namespace

const char* hostCapabilityText(HostCapability capability) {
    const int32_t i = static_cast<int32_t>(capability);
    return (i >= 0 && i < kHostCapabilityCount) ? kCapabilityTexts[i] : nullptr;
}

VSTHostFromClientPOV::VSTHostFromClientPOV(AEffect* effect, audioMasterCallback callback)
    : effect_(effect), callback_(callback) {}

VstIntPtr VSTHostFromClientPOV::call(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) {
    if (!callback_) return 0;
    core::FloatModeGuard guard;
    return callback_(effect_, opcode, index, value, ptr, opt);
}

void VSTHostFromClientPOV::requestMidi() { call(audioMasterWantMidi, 0, 1, nullptr, 0.0f); }

bool VSTHostFromClientPOV::requestEditorResize(int width, int height) {
    return call(audioMasterSizeWindow, width, height, nullptr, 0.0f) != 0;
}

void VSTHostFromClientPOV::beginParameterGesture(int index) { call(audioMasterBeginEdit, index, 0, nullptr, 0.0f); }

void VSTHostFromClientPOV::automateParameter(int index, float normalized) {
    call(audioMasterAutomate, index, 0, nullptr, normalized);
}

void VSTHostFromClientPOV::endParameterGesture(int index) { call(audioMasterEndEdit, index, 0, nullptr, 0.0f); }

client::DAW VSTHostFromClientPOV::hostDAW() { return client::dawFromProductString(hostProductString()); }

const char* VSTHostFromClientPOV::hostVendorString() {
    // Cleared before and terminated after, so that a host that writes nothing
    // or forgets the terminator still leaves a text.
    vendor_[0] = 0;
    const bool ok = low32(call(audioMasterGetVendorString, 0, 0, vendor_, 0.0f)) == 1;
    vendor_[sizeof vendor_ - 1] = 0;
    return ok ? vendor_ : kUnknown;
}

const char* VSTHostFromClientPOV::hostProductString() {
    product_[0] = 0;
    const bool ok = low32(call(audioMasterGetProductString, 0, 0, product_, 0.0f)) == 1;
    product_[sizeof product_ - 1] = 0;
    return ok ? product_ : kUnknown;
}

bool VSTHostFromClientPOV::hostCanDo(HostCapability capability) {
    const char* text = hostCapabilityText(capability);
    if (!text) return false;
    return call(audioMasterCanDo, 0, 0, const_cast<char*>(text), 0.0f) == 1;
}

client::TransportInfo VSTHostFromClientPOV::queryTransport(int64_t fallbackPosition) {
    client::TransportInfo info;  // 120 bpm, position 0, not playing
    const VstIntPtr answer = call(audioMasterGetTime, 0, kVstTempoValid, nullptr, 0.0f);
    const auto* time = reinterpret_cast<const VstTimeInfo*>(answer);
    if (time && time->sampleRate > 0.0) {
        // Rounded half up; a position that is no number or does not fit in
        // 64 bits cannot be converted and the fallback stands in for it.
        const double position = time->samplePos + 0.5;
        constexpr double kTwo63 = 9223372036854775808.0;
        if (std::isfinite(position) && position > -kTwo63 && position < kTwo63) {
            info.samplePosition = static_cast<int64_t>(position);
        } else {
            info.samplePosition = fallbackPosition;
        }
        if ((time->flags & kVstTempoValid) && time->tempo > 0.0) info.tempo = time->tempo;
        info.playing = (time->flags & kVstTransportPlaying) != 0;
    } else {
        info.samplePosition = fallbackPosition;
    }
    return info;
}

}  // namespace vexil::vst
