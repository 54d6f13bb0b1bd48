/*
 * Implements the preset storage and the bank's program switch. Each Preset owns a C-heap copy of
 * its name and of its float values, and the bank owns its presets and releases each with
 * deleteWithFree. switchToPreset saves the live parameters into the current preset, then loads the
 * target preset, and only then updates the current index.
 */
#include "vexil/client/preset.h"

#include <cstdlib>
#include <cstring>

#include "vexil/client/client.h"
#include "vexil/client/params.h"
#include "vexil/core/nogc.h"

namespace vexil::client {

namespace {

// A zero-terminated C heap copy of `text`.
char* copyName(std::string_view text) {
    // Size + 1 is never zero, so p is a real block even for an empty name.
    char* p = static_cast<char*>(core::mallocOrDie(text.size() + 1));
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}

}  // namespace

Preset::Preset(std::string_view name, std::span<const float> normalizedValues)
    : name_(copyName(name)), nameLength_(name.size()), values_(core::mallocCopy(normalizedValues)) {}

Preset::~Preset() {
    std::free(name_);
    core::freeArray(values_);
}

void Preset::rename(std::string_view name) {
    // Copy before freeing: `name` may be a view of the current name.
    char* copy = copyName(name);
    std::free(name_);
    name_ = copy;
    nameLength_ = name.size();
}

void Preset::setValueAt(int index, float normalized) {
    if (index < 0 || static_cast<size_t>(index) >= values_.size()) return;
    values_[static_cast<size_t>(index)] = normalized;
}

void Preset::extendValues(size_t count) {
    size_t old = values_.size();
    if (count <= old) return;
    // Alignment 1 keeps the array a plain heap block, as freeArray expects.
    core::reallocBuffer(values_, count, 1);
    for (size_t i = old; i < count; ++i) values_[i] = 0.0f;
}

PresetBank::PresetBank(Client* client, std::span<Preset* const> presets) : client_(client) {
    presets_.pushBackAll(presets);
}

PresetBank::~PresetBank() {
    for (Preset* p : presets_) core::deleteWithFree(p);
}

Preset* PresetBank::currentPreset() const { return isValidIndex(current_) ? presetAt(current_) : nullptr; }

void PresetBank::switchToPreset(int index) {
    std::span<Parameter* const> parameters = client_->parameters();

    if (Preset* leaving = currentPreset()) {
        leaving->extendValues(parameters.size());
        for (size_t i = 0; i < parameters.size(); ++i) {
            leaving->values_[i] = static_cast<float>(parameters[i]->normalizedValue());
        }
    }

    const Preset* entering = presetAt(index);
    std::span<const float> values = entering->normalizedValues();
    for (size_t i = 0; i < parameters.size(); ++i) {
        // With 3 stored values and 5 parameters, parameters 3 and 4 take their defaults.
        double v = i < values.size() ? static_cast<double>(values[i]) : parameters[i]->defaultNormalizedValue();
        parameters[i]->setNormalizedFromHost(v);
    }

    // Set last, so that currentPreset still named the leaving preset during the save.
    current_ = index;
}

}  // namespace vexil::client
