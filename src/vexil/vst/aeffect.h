#pragma once
// The VST 2.4 binary interface between a host and a plug-in: the AEffect
// record that the plug-in hands out, the records that cross the dispatcher
// and the host callback, their flags, and the opcode numbers. Written from
// the published layout; every record's size and field offsets are checked
// below for the 64-bit and the 32-bit layout, because the host reads and
// writes these bytes directly.
//
// Names follow the interface's own (effSetProgram, audioMasterGetTime,
// kVstTempoValid, ...) so that they can be looked up by anyone who knows it.
// Both the plug-in adapter and the test host use this header.

#include <cstddef>
#include <cstdint>

namespace vexil::vst {

// Every function crossing the interface uses the C calling convention
// (cdecl on 32-bit x86; x86-64 has one convention).
#if defined(_WIN32) && !defined(_WIN64)
#define VEXIL_VST_CALL __cdecl
#else
#define VEXIL_VST_CALL
#endif

struct AEffect;

using VstIntPtr = intptr_t;

// host callback: (effect, opcode, index, value, ptr, opt) -> answer
using audioMasterCallback = VstIntPtr(VEXIL_VST_CALL*)(AEffect* effect, int32_t opcode, int32_t index,
                                                          VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr(VEXIL_VST_CALL*)(AEffect* effect, int32_t opcode, int32_t index,
                                                            VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void(VEXIL_VST_CALL*)(AEffect* effect, float** inputs, float** outputs,
                                                  int32_t sampleFrames);
using AEffectProcessDoubleProc = void(VEXIL_VST_CALL*)(AEffect* effect, double** inputs, double** outputs,
                                                        int32_t sampleFrames);
using AEffectSetParameterProc = void(VEXIL_VST_CALL*)(AEffect* effect, int32_t index, float parameter);
using AEffectGetParameterProc = float(VEXIL_VST_CALL*)(AEffect* effect, int32_t index);

// Four characters packed with the first one in the most significant byte
// ('VstP' -> 0x56737450).
constexpr int32_t fourCharCode(char a, char b, char c, char d) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

inline constexpr int32_t kEffectMagic = fourCharCode('V', 's', 't', 'P');

// The record a plug-in returns from its entry point. The host calls the
// function pointers with the record's address.
struct AEffect {
    int32_t magic;  // kEffectMagic
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;  // deprecated accumulating process
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;  // effFlags*
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    int32_t initialDelay;  // latency in samples
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;  // the plug-in's own object
    void* user;    // free for the plug-in (or host) to use
    int32_t uniqueID;
    int32_t version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

// AEffect::flags
enum : int32_t {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes (host -> plug-in).
enum : int32_t {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditDraw = 16,
    effEditMouse = 17,
    effEditKey = 18,
    effEditIdle = 19,
    effEditTop = 20,
    effEditSleep = 21,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetNumProgramCategories = 28,
    effGetProgramNameIndexed = 29,
    effCopyProgram = 30,
    effConnectInput = 31,
    effConnectOutput = 32,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetCurrentPosition = 36,
    effGetDestinationBuffer = 37,
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetErrorText = 46,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetIcon = 54,
    effSetViewPosition = 55,
    effGetParameterProperties = 56,
    effKeysRequired = 57,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Host callback opcodes (plug-in -> host).
enum : int32_t {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterSetTime = 9,
    audioMasterTempoAt = 10,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization = 12,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,
    audioMasterGetNextPlug = 21,
    audioMasterWillReplaceOrAccumulate = 22,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,
    audioMasterCloseWindow = 40,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,
    audioMasterGetChunkFile = 48,
    audioMasterGetInputSpeakerArrangement = 49,
};

// effGetPlugCategory answers.
enum : int32_t {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

// The editor rectangle (effEditGetRect), in pixels.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// One event of a VstEvents list; its type says what it really is.
struct VstEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

enum : int32_t {
    kVstMidiType = 1,
    kVstSysExMidiType = 6,
};

struct VstMidiEvent {
    int32_t type;  // kVstMidiType
    int32_t byteSize;
    int32_t deltaFrames;  // offset in the next block
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// A list of events (effProcessEvents). `events` really holds numEvents
// pointers; the published record declares two.
struct VstEvents {
    int32_t numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

// The host's transport (audioMasterGetTime). Fields are valid as `flags` say.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};

// VstTimeInfo::flags, and what audioMasterGetTime's value asks for.
enum : int32_t {
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// One input or output pin (effGetInputProperties / effGetOutputProperties).
struct VstPinProperties {
    char label[64];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};

enum : int32_t {
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

struct VstSpeakerProperties {
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[64];
    int32_t type;
    char future[28];
};

// A speaker arrangement (effSetSpeakerArrangement). `speakers` really holds
// numChannels entries; the published record declares eight.
struct VstSpeakerArrangement {
    int32_t type;
    int32_t numChannels;
    VstSpeakerProperties speakers[8];
};

// ---------------------------------------------------------------------------
// Layout checks. The host is compiled against the published layout; any
// difference here would make it read our fields at the wrong places.

static_assert(sizeof(ERect) == 8 && offsetof(ERect, bottom) == 4 && offsetof(ERect, right) == 6);
static_assert(sizeof(VstEvent) == 32 && offsetof(VstEvent, data) == 16);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8 && offsetof(VstMidiEvent, midiData) == 24 &&
              offsetof(VstMidiEvent, detune) == 28 && offsetof(VstMidiEvent, noteOffVelocity) == 29);
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, sampleRate) == 8 && offsetof(VstTimeInfo, tempo) == 32 &&
              offsetof(VstTimeInfo, timeSigNumerator) == 64 && offsetof(VstTimeInfo, flags) == 84);
static_assert(sizeof(VstPinProperties) == 128 && offsetof(VstPinProperties, flags) == 64 &&
              offsetof(VstPinProperties, arrangementType) == 68 &&
              offsetof(VstPinProperties, shortLabel) == 72 && offsetof(VstPinProperties, future) == 80);
static_assert(sizeof(VstSpeakerProperties) == 112 && offsetof(VstSpeakerProperties, name) == 16 &&
              offsetof(VstSpeakerProperties, type) == 80);
static_assert(sizeof(VstSpeakerArrangement) == 8 + 8 * 112 &&
              offsetof(VstSpeakerArrangement, numChannels) == 4 &&
              offsetof(VstSpeakerArrangement, speakers) == 8);

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, dispatcher) == 8 && offsetof(AEffect, process) == 16 &&
              offsetof(AEffect, setParameter) == 24 && offsetof(AEffect, getParameter) == 32 &&
              offsetof(AEffect, numPrograms) == 40 && offsetof(AEffect, numParams) == 44 &&
              offsetof(AEffect, numInputs) == 48 && offsetof(AEffect, numOutputs) == 52 &&
              offsetof(AEffect, flags) == 56 && offsetof(AEffect, resvd1) == 64 &&
              offsetof(AEffect, resvd2) == 72 && offsetof(AEffect, initialDelay) == 80 &&
              offsetof(AEffect, realQualities) == 84 && offsetof(AEffect, offQualities) == 88 &&
              offsetof(AEffect, ioRatio) == 92 && offsetof(AEffect, object) == 96 &&
              offsetof(AEffect, user) == 104 && offsetof(AEffect, uniqueID) == 112 &&
              offsetof(AEffect, version) == 116 && offsetof(AEffect, processReplacing) == 120 &&
              offsetof(AEffect, processDoubleReplacing) == 128 && offsetof(AEffect, future) == 136);
static_assert(sizeof(VstEvents) == 32 && offsetof(VstEvents, reserved) == 8 &&
              offsetof(VstEvents, events) == 16);
#elif UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(AEffect) == 144);
static_assert(offsetof(AEffect, dispatcher) == 4 && offsetof(AEffect, process) == 8 &&
              offsetof(AEffect, setParameter) == 12 && offsetof(AEffect, getParameter) == 16 &&
              offsetof(AEffect, numPrograms) == 20 && offsetof(AEffect, numParams) == 24 &&
              offsetof(AEffect, numInputs) == 28 && offsetof(AEffect, numOutputs) == 32 &&
              offsetof(AEffect, flags) == 36 && offsetof(AEffect, resvd1) == 40 &&
              offsetof(AEffect, resvd2) == 44 && offsetof(AEffect, initialDelay) == 48 &&
              offsetof(AEffect, realQualities) == 52 && offsetof(AEffect, offQualities) == 56 &&
              offsetof(AEffect, ioRatio) == 60 && offsetof(AEffect, object) == 64 &&
              offsetof(AEffect, user) == 68 && offsetof(AEffect, uniqueID) == 72 &&
              offsetof(AEffect, version) == 76 && offsetof(AEffect, processReplacing) == 80 &&
              offsetof(AEffect, processDoubleReplacing) == 84 && offsetof(AEffect, future) == 88);
static_assert(sizeof(VstEvents) == 16 && offsetof(VstEvents, reserved) == 4 &&
              offsetof(VstEvents, events) == 8);
#else
#error "the VST 2.4 records are laid out for 32-bit and 64-bit pointers only"
#endif

}  // namespace vexil::vst
