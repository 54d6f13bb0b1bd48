// The dispatcher: everything the host asks through effXxx opcodes.

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "vexil/client/params.h"
#include "vexil/client/preset.h"
#include "vexil/core/nogc.h"
#include "vexil/vst/client.h"

namespace vexil::vst {

namespace {

constexpr VstIntPtr kIdentifyAnswer = fourCharCode('N', 'v', 'E', 'f');

// Sizes of the host's text buffers, terminator included.
constexpr size_t kParamLabelSize = 8;
constexpr size_t kParamDisplaySize = 8;
constexpr size_t kParamNameSize = 32;
constexpr size_t kProgramNameSize = 24;
constexpr size_t kEffectNameSize = 32;
constexpr size_t kVendorSize = 64;
constexpr size_t kProductSize = 64;

void copyText(void* ptr, size_t size, std::string_view text) {
    core::copyTruncatedString(static_cast<char*>(ptr), size, text);
}

// A host's pointer-sized value as a preset index; anything outside int32 is
// no valid index.
bool asIndex(VstIntPtr value, int& index) {
    if (value < 0 || value > INT32_MAX) return false;
    index = static_cast<int>(value);
    return true;
}

}  // namespace

VstIntPtr VSTClient::dispatch(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) {
    client::PresetBank* bank = client_->presetBank();
    const bool validParam = index >= 0 && index < numParams_;

    switch (opcode) {
        case effSetProgram: {
            int program;
            if (bank && asIndex(value, program) && bank->isValidIndex(program)) bank->switchToPreset(program);
            return 0;
        }
        case effGetProgram: return bank ? bank->currentPresetIndex() : 0;
        case effSetProgramName:
            if (ptr && bank && bank->currentPreset()) bank->currentPreset()->rename(static_cast<const char*>(ptr));
            return 0;
        case effGetProgramName:
            if (ptr && bank && bank->currentPreset()) copyText(ptr, kProgramNameSize, bank->currentPreset()->name());
            return 0;
        case effGetParamLabel:
            if (ptr) copyText(ptr, kParamLabelSize, validParam ? client_->parameterAt(index)->label() : "");
            return 0;
        case effGetParamDisplay:
            if (ptr) {
                if (validParam) {
                    client_->parameterAt(index)->writeDisplayText(static_cast<char*>(ptr), kParamDisplaySize);
                } else {
                    copyText(ptr, kParamDisplaySize, "");
                }
            }
            return 0;
        case effGetParamName:
            if (ptr) copyText(ptr, kParamNameSize, validParam ? client_->parameterAt(index)->name() : "");
            return 0;
        case effSetSampleRate: {
            // A rate that is not a positive number (0, negative, NaN or
            // infinite) is ignored: the client would divide by it, and its
            // filters and buffer lengths would come out as NaN or garbage.
            // The last good rate stays.
            if (!(opt > 0.0f) || !std::isfinite(opt)) return 0;
            core::ScopedLock hold(resetLock_);
            sampleRate_ = opt;
            pushResetMessage();
            return 0;
        }
        case effSetBlockSize: {
            // A block size that is negative or does not fit the 32-bit field
            // is refused.
            if (value < 0 || value > INT32_MAX) return 1;
            core::ScopedLock hold(resetLock_);
            maxFrames_ = static_cast<int32_t>(value);
            pushResetMessage();
            return 0;
        }
        case effMainsChanged:
            // Off queues a reset, so the next block after switching on again
            // starts from cleared state.
            if (value == 0) pushResetMessage();
            return 0;
        case effEditGetRect:
        case effEditOpen:
        case effEditClose: return dispatchEditor(opcode, ptr);
        case effIdentify: return kIdentifyAnswer;
        case effProcessEvents: return processEvents(static_cast<const VstEvents*>(ptr));
        case effCanBeAutomated: return validParam ? 1 : 0;
        case effString2Parameter: {
            if (!ptr || !validParam) return 0;
            // The text is a normalized value, whatever the parameter's unit.
            const double v = std::strtod(static_cast<const char*>(ptr), nullptr);
            client_->setParameterNormalized(index, static_cast<float>(v));
            return 1;
        }
        case effGetNumProgramCategories: return 1;
        case effGetProgramNameIndexed: {
            if (!ptr || !bank || !bank->isValidIndex(index)) return 0;
            const std::string_view name = bank->presetAt(index)->name();
            copyText(ptr, kProgramNameSize, name);
            return name.empty() ? 0 : 1;
        }
        case effGetInputProperties:
            return pinProperties(static_cast<VstPinProperties*>(ptr), index, maxInputs_, "Input");
        case effGetOutputProperties:
            return pinProperties(static_cast<VstPinProperties*>(ptr), index, maxOutputs_, "Output");
        case effGetPlugCategory: return client_->isInstrument() ? kPlugCategSynth : kPlugCategEffect;
        case effSetSpeakerArrangement: {
            const auto* in = reinterpret_cast<const VstSpeakerArrangement*>(value);
            const auto* out = static_cast<const VstSpeakerArrangement*>(ptr);
            if (!in || !out) return 1;
            // Hosts read 1 as "accepted" and 0 as "not accepted" (they then
            // go on passing the channels they had).
            return setSpeakerArrangement(in, out) ? 1 : 0;
        }
        case effGetEffectName:
            if (!ptr) return 0;
            copyText(ptr, kEffectNameSize, client_->pluginName());
            return 1;
        case effGetVendorString:
            if (!ptr) return 0;
            copyText(ptr, kVendorSize, client_->vendorName());
            return 1;
        case effGetProductString:
            if (!ptr) return 0;
            client_->fullName(static_cast<char*>(ptr), static_cast<int>(kProductSize));
            return 1;
        case effCanDo: {
            if (!ptr) return 0;
            const char* text = static_cast<const char*>(ptr);
            if (std::strcmp(text, "receiveVstTimeInfo") == 0) return 1;
            if (client_->isInstrument()) {
                for (const char* yes : {"sendVstEvents", "sendVstMidiEvents", "receiveVstEvents",
                                        "receiveVstMidiEvents"}) {
                    if (std::strcmp(text, yes) == 0) return 1;
                }
            }
            return 0;
        }
        case effGetVstVersion: return 2400;
        default:
            // effClose (the caller destroys us afterwards) and the chunk
            // opcodes: the host keeps the state as parameter values.
            return 0;
    }
}

VstIntPtr VSTClient::dispatchEditor(int32_t opcode, void* ptr) {
    if (!client_->hasEditor()) return 0;
    switch (opcode) {
        case effEditGetRect: {
            if (!ptr) return 0;
            int width = 0, height = 0;
            bool ok;
            {
                core::ScopedLock hold(editorMutex_);
                ok = client_->editorSize(&width, &height);
            }
            if (!ok) return 0;
            editorRect_.top = 0;
            editorRect_.left = 0;
            editorRect_.bottom = static_cast<int16_t>(height);
            editorRect_.right = static_cast<int16_t>(width);
            *static_cast<ERect**>(ptr) = &editorRect_;
            return 1;
        }
        case effEditOpen: {
            core::ScopedLock hold(editorMutex_);
            client_->openEditor(ptr, nullptr, client::WindowBackend::platformDefault);
            return 1;
        }
        case effEditClose: {
            core::ScopedLock hold(editorMutex_);
            client_->closeEditor();
            return 1;
        }
        default: return 0;
    }
}

VstIntPtr VSTClient::processEvents(const VstEvents* events) {
    if (!events) return 0;
    // The count is read again after each event, as the host may extend the
    // list while we read it.
    // The host's list runs past the two places the record declares, so the
    // pointers are read from the list's bytes rather than by indexing the
    // declared array.
    const char* list = reinterpret_cast<const char*>(events) + offsetof(VstEvents, events);
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* e;
        std::memcpy(&e, list + static_cast<size_t>(i) * sizeof(VstEvent*), sizeof e);
        if (!e || e->type != kVstMidiType) continue;
        VstMidiEvent midi;
        std::memcpy(&midi, e, sizeof midi);
        client::MidiMessage m;
        m.deltaFrames = midi.deltaFrames;
        for (int k = 0; k < 4; ++k) m.data[k] = static_cast<uint8_t>(midi.midiData[k]);
        m.detune = static_cast<int8_t>(midi.detune);
        pushMidiMessage(m);
    }
    return 1;
}

VstIntPtr VSTClient::pinProperties(VstPinProperties* pin, int32_t index, int32_t count, const char* prefix) {
    if (!pin || index < 0 || index >= count) return 0;
    pin->flags = kVstPinIsActive;
    // The first channel of a pair is marked stereo.
    if (index % 2 == 0 && index + 1 < count) pin->flags |= kVstPinIsStereo;
    std::snprintf(pin->label, sizeof pin->label, "%s %d", prefix, static_cast<int>(index));
    return 1;
}

bool VSTClient::setSpeakerArrangement(const VstSpeakerArrangement* in, const VstSpeakerArrangement* out) {
    // Taken only when the host has no more channels than the record
    // announces and the client has a configuration for them; otherwise the
    // host keeps passing what it passed, and processing stays as it is.
    const IO host{in->numChannels, out->numChannels};
    if (host.inputs < 0 || host.inputs > maxInputs_ || host.outputs < 0 || host.outputs > maxOutputs_)
        return false;
    bool found = false;
    const IO processing = chooseProcessingIO(client_->ioConfigurations(), host, &found);
    if (!found) return false;
    core::ScopedLock hold(resetLock_);
    hostIO_ = host;
    processingIO_ = processing;
    pushResetMessage();
    return true;
}

}  // namespace vexil::vst
