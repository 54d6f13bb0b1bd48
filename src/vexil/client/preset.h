#pragma once
// Programs: a Preset is a name and one normalized value per parameter; the
// PresetBank holds a client's presets and the index of the current one, and
// switching programs moves values between the parameters and the presets.
// Presets are never saved anywhere: the host keeps the parameter values and
// the current program number.
//
// Threads: the bank has no lock. Program changes and renames come from the
// host's main thread; each parameter is stored under its own mutex, so the
// audio thread sees every parameter change whole while a switch runs.

#include <cstddef>
#include <span>
#include <string_view>

#include "vexil/core/alignedbuffer.h"

namespace vexil::client {

class Client;

class Preset {
public:
    // Copies the name and the values onto the C heap; the caller keeps (and
    // frees) whatever it passed in.
    Preset(std::string_view name, std::span<const float> normalizedValues);
    ~Preset();
    Preset(const Preset&) = delete;
    Preset& operator=(const Preset&) = delete;

    std::string_view name() const { return {name_, nameLength_}; }

    // Stores a copy of `name`; safe when `name` points into the current name.
    void rename(std::string_view name);

    // Stores one value. An index outside the preset's values is ignored.
    void setValueAt(int index, float normalized);

    std::span<const float> normalizedValues() const { return values_; }

private:
    friend class PresetBank;

    // Grows the values to `count` (the bank's save step, for a preset shorter
    // than the parameter list); the new tail is zero until the save fills it.
    void extendValues(size_t count);

    char* name_ = nullptr;  // zero-terminated copy
    size_t nameLength_ = 0;
    std::span<float> values_;
};

class PresetBank {
public:
    // Takes ownership of the presets (not of the array holding them, which
    // stays the caller's); the current preset is the first.
    PresetBank(Client* client, std::span<Preset* const> presets);
    ~PresetBank();
    PresetBank(const PresetBank&) = delete;
    PresetBank& operator=(const PresetBank&) = delete;

    int numPresets() const { return static_cast<int>(presets_.length()); }
    // No range check: callers test the index with isValidIndex.
    Preset* presetAt(int index) const { return presets_[static_cast<size_t>(index)]; }
    int currentPresetIndex() const { return current_; }
    // Null when the current index is outside the bank (an empty bank).
    Preset* currentPreset() const;
    bool isValidIndex(int index) const { return index >= 0 && index < numPresets(); }

    // Saves the live parameter values into the current preset (so the program
    // being left keeps its edits; a preset shorter than the parameter list is
    // extended), then loads the preset at `index` into the parameters through
    // their host setter (which tells their listeners); parameters past the
    // end of a short preset get their defaults. The caller has tested the
    // index with isValidIndex.
    void switchToPreset(int index);

private:
    core::AlignedBuffer<Preset*> presets_;  // owned presets, program order
    Client* client_;                        // not owned
    int current_ = 0;
};

}  // namespace vexil::client
