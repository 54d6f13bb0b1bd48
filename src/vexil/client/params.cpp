/*
 * Parameters keep their plain value in an atomic, convert it to and from a normalized 0..1 value
 * for the host, and format or parse display text. Host writes go through setNormalizedFromHost,
 * which drops NaN, has the subclass sanitize, map and store the value under the value mutex, then
 * notifies listeners. Editor setters clamp a plain value and hand the store to runEditSequence.
 * Listeners live in ParameterListenerList as copy-on-write snapshots: writers serialise on a
 * mutex, publish a new snapshot with an atomic exchange, and free the old one once the walks that
 * could still see it have drained.
 */
#include "vexil/client/params.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

#include "vexil/client/client.h"
#include "vexil/core/math.h"
#include "vexil/core/nogc.h"

namespace vexil::client {

using core::ScopedLock;

namespace {

// Each normalizedFromText writes this first, so a false return leaves NaN in the out-parameter.
constexpr double kQuietNaN = std::numeric_limits<double>::quiet_NaN();

// Below the lower bound gives the lower bound, otherwise the smaller of the
// value and the upper bound. A NaN stays NaN.
double clampTo(double x, double lo, double hi) {
    // clampTo(1.3, 0, 1) gives 1 and clampTo(-0.2, 0, 1) gives 0; a NaN fails both comparisons and
    // is returned unchanged.
    if (x < lo) return lo;
    return hi < x ? hi : x;
}

// Texts of 64 characters or more are refused; shorter ones are copied into a
// zero-terminated buffer (a text may hold no terminator of its own).
constexpr size_t kParseBufferSize = 64;

bool copyForParsing(std::string_view text, char (&buffer)[kParseBufferSize]) {
    // A 63-character text fits together with its terminator; a text of 64 characters is refused.
    if (text.size() >= kParseBufferSize) return false;
    std::snprintf(buffer, sizeof buffer, "%.*s", static_cast<int>(text.size()), text.data());
    return true;
}

// Reads one decimal integer ("%d" syntax: optional blanks, sign, digits).
// strtoll rather than sscanf: a number out of range is defined (it saturates)
// instead of undefined.
bool scanInteger(const char* text, long long& result) {
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    // No digits consumed means failure; trailing text after the number is ignored, so "12 dB"
    // reads as 12.
    if (end == text) return false;
    result = v;
    return true;
}

// Reads one single-precision number ("%f" syntax, also inf, nan and hex).
// strtof rather than sscanf: an out-of-range number becomes an infinity
// instead of being undefined.
bool scanFloat(const char* text, float& result) {
    char* end = nullptr;
    float v = std::strtof(text, &end);
    // As with integers, leading junk fails and trailing text is ignored: "0.5x" reads as 0.5.
    if (end == text) return false;
    result = v;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// ParameterListenerList

ParameterListenerList::~ParameterListenerList() {
    // Only the last published snapshot is left here; each earlier one was freed by replace when it
    // was superseded.
    std::free(current_.load(std::memory_order_relaxed));
}

ParameterListenerList::Snapshot* ParameterListenerList::allocateSnapshot(size_t count) {
    // Keeps the listener pointers that follow the header correctly aligned.
    static_assert(sizeof(Snapshot) % alignof(IParameterListener*) == 0);
    // Refuses a count whose byte size plus the header would wrap around SIZE_MAX, treating it as
    // out of memory.
    if (count > (SIZE_MAX - sizeof(Snapshot)) / sizeof(IParameterListener*)) core::onOutOfMemory();
    void* block = core::mallocOrDie(sizeof(Snapshot) + count * sizeof(IParameterListener*));
    // Only the header is constructed; the caller fills the items that follow.
    Snapshot* s = ::new (block) Snapshot;
    s->count = count;
    return s;
}

void ParameterListenerList::add(IParameterListener* listener) {
    ScopedLock lock(writerMutex_);
    // A relaxed load is enough because current_ is changed only through replace, which add and
    // remove call while holding writerMutex_.
    const Snapshot* old = current_.load(std::memory_order_relaxed);
    size_t n = old ? old->count : 0;
    Snapshot* next = allocateSnapshot(n + 1);
    // With no snapshot yet, n is 0 and nothing is copied; adding the same listener twice gives two
    // entries.
    if (n) std::memcpy(next->items(), old->items(), n * sizeof(IParameterListener*));
    next->items()[n] = listener;
    replace(next);
}

void ParameterListenerList::remove(IParameterListener* listener) {
    ScopedLock lock(writerMutex_);
    const Snapshot* old = current_.load(std::memory_order_relaxed);
    if (!old) return;
    size_t n = old->count;
    // found == n marks "not present"; only the first matching entry is removed.
    size_t found = n;
    for (size_t i = 0; i < n; ++i) {
        if (old->items()[i] == listener) {
            found = i;
            break;
        }
    }
    // A listener that is not in the list changes nothing and allocates nothing.
    if (found == n) return;
    Snapshot* next = nullptr;
    // Removing the only listener publishes null, so an empty list holds no snapshot.
    if (n > 1) {
        next = allocateSnapshot(n - 1);
        std::memcpy(next->items(), old->items(), (n - 1) * sizeof(IParameterListener*));
        // The last item fills the gap, so order is not kept: removing A from [A,B,C] copies [A,B],
        // then slot 0 takes C, giving [C,B].
        if (found != n - 1) next->items()[found] = old->items()[n - 1];
    }
    replace(next);
}

void ParameterListenerList::replace(Snapshot* next) {
    // A null old snapshot, as on the first add, has nothing to wait for or free.
    Snapshot* old = current_.exchange(next, std::memory_order_seq_cst);
    if (!old) return;
    // Freeing before the walks drain would let a walk still holding the old pointer read freed
    // memory.
    waitForWalks();
    std::free(old);
}

void ParameterListenerList::waitForWalks() {
    // A walk that saw the old snapshot counted itself (in the counter its
    // phase read chose) before loading the pointer, and the pointer was
    // replaced above: so it shows in one of the two counters now. Flip the
    // phase before draining each counter so that new walks go to the other.
    for (int round = 0; round < 2; ++round) {
        // Starting at phase 0: the first round stores 1 and drains counter 0, the second stores 2
        // and drains counter 1, so both counters are empty once.
        uint32_t phase = phase_.load(std::memory_order_relaxed);
        phase_.store(phase + 1, std::memory_order_seq_cst);
        while (activeWalks_[phase & 1u].load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    }
}

// ---------------------------------------------------------------------------
// Parameter

Parameter::Parameter(int index, std::string_view name, std::string_view label)
    : index_(index), name_(name), label_(label) {}

Parameter::~Parameter() = default;

std::string_view Parameter::name() const { return name_; }
std::string_view Parameter::label() const { return label_; }
int Parameter::index() const { return index_; }

void Parameter::setNormalizedFromHost(double normalized) {
    // A NaN from the host is dropped entirely: no store and no notification.
    if (std::isnan(normalized)) return;
    setNormalizedValue(normalized);
    notifyListeners();
}

double Parameter::normalizedForHost() const { return normalizedValue(); }

void Parameter::writeDisplayText(char* buffer, size_t size) const { writeValueText(buffer, size); }

void Parameter::addListener(IParameterListener* listener) { listeners_.add(listener); }

void Parameter::removeListener(IParameterListener* listener) { listeners_.remove(listener); }

// The host, when there is one, hears of the gesture before the listeners do.
void Parameter::beginGesture() {
    if (IHostCommand* host = hostCommand()) host->beginParameterGesture(index_);
    listeners_.forEach([this](IParameterListener* l) { l->parameterGestureBegan(this); });
}

void Parameter::endGesture() {
    if (IHostCommand* host = hostCommand()) host->endParameterGesture(index_);
    listeners_.forEach([this](IParameterListener* l) { l->parameterGestureEnded(this); });
}

void Parameter::notifyListeners() {
    listeners_.forEach([this](IParameterListener* l) { l->parameterValueChanged(this); });
}

bool Parameter::sanitizeNormalized(double& normalized) {
    if (std::isnan(normalized)) return false;
    // 1.7 becomes 1.0 and -0.1 becomes 0.0; the NaN was rejected above, since clampTo would pass
    // it through.
    normalized = clampTo(normalized, 0.0, 1.0);
    return true;
}

// A parameter with no client, or a client with no host command yet, reports to no host.
IHostCommand* Parameter::hostCommand() const { return client_ ? client_->hostCommand() : nullptr; }

void Parameter::automateAndNotify(double normalized) {
    // The host receives the value narrowed to float; listeners get only the change notice.
    if (IHostCommand* host = hostCommand()) host->automateParameter(index_, static_cast<float>(normalized));
    notifyListeners();
}

// ---------------------------------------------------------------------------
// BoolParameter

BoolParameter::BoolParameter(int index, std::string_view name, bool defaultValue)
    : Parameter(index, name, ""), value_(defaultValue), defaultValue_(defaultValue) {}

bool BoolParameter::value() const {
    ScopedLock lock(valueMutex());
    return value_.load(std::memory_order_relaxed);
}

void BoolParameter::setFromEditor(bool value) {
    runEditSequence([&] { value_.store(value, std::memory_order_release); });
}

double BoolParameter::normalizedValue() const { return value() ? 1.0 : 0.0; }

double BoolParameter::defaultNormalizedValue() const { return defaultValue_ ? 1.0 : 0.0; }

void BoolParameter::textForNormalized(double normalized, char* buffer, size_t size) const {
    // The split is at 0.5 inclusive: 0.5 shows "yes", 0.49 shows "no".
    std::snprintf(buffer, size, "%s", normalized >= 0.5 ? "yes" : "no");
}

bool BoolParameter::normalizedFromText(std::string_view text, double& normalized) const {
    normalized = kQuietNaN;
    // The comparison is exact, with no trimming or case folding, so "Yes" and " yes" are refused.
    if (text == "yes") {
        normalized = 1.0;
        return true;
    }
    if (text == "no") {
        normalized = 0.0;
        return true;
    }
    return false;
}

void BoolParameter::setNormalizedValue(double normalized) {
    if (!sanitizeNormalized(normalized)) return;
    // Same threshold as the text: 0.5 stores true.
    bool v = normalized >= 0.5;
    ScopedLock lock(valueMutex());
    value_.store(v, std::memory_order_release);
}

void BoolParameter::writeValueText(char* buffer, size_t size) const {
    std::snprintf(buffer, size, "%s", value() ? "yes" : "no");
}

// ---------------------------------------------------------------------------
// IntegerParameter

IntegerParameter::IntegerParameter(int index, std::string_view name, std::string_view label, int minValue,
                                   int maxValue, int defaultValue)
    : Parameter(index, name, label),
      value_(defaultValue),
      min_(minValue),
      max_(maxValue),
      default_(defaultValue) {}

int IntegerParameter::value() const {
    ScopedLock lock(valueMutex());
    return value_.load(std::memory_order_relaxed);
}

int IntegerParameter::valueAtomic() const { return value_.load(std::memory_order_acquire); }

void IntegerParameter::setFromEditor(int value) {
    // Clamped before storing: with range 0..10, 12 stores 10 and -3 stores 0.
    int v = value < min_ ? min_ : (value > max_ ? max_ : value);
    runEditSequence([&] { value_.store(v, std::memory_order_release); });
}

int IntegerParameter::roundedPlain(double normalized) const {
    double lo = min_;
    double hi = max_;
    // With range 0..10 and normalized 0.37: p is 3.7, q is 4.2 and the result is 4.
    double p = lo + (hi - lo) * normalized;
    // Adding 0.5 and truncating toward zero rounds halves up for positive
    // values and moves negative values toward zero; that is the intended
    // mapping (the constant is -0.5 at exactly 0, with the same result).
    double q = p == 0.0 ? p - 0.5 : p + 0.5;
    // Truncating a NaN or an out-of-range double is undefined. Bringing q
    // into [min - 1, max + 1] first changes nothing after the final clamp
    // (truncation is monotonic); a NaN ends at min.
    if (!(q >= lo - 1.0)) q = lo - 1.0;
    if (q > hi + 1.0) q = hi + 1.0;
    // q now lies within [min - 1, max + 1], which any int64_t holds, so the cast is defined.
    auto t = static_cast<int64_t>(q);
    if (t < min_) return min_;
    if (t > max_) return max_;
    return static_cast<int>(t);
}

double IntegerParameter::toNormalized(double plain) const {
    double lo = min_;
    double hi = max_;
    // With range 0..10, plain 15 gives 1.5, clamped to 1; plain -3 gives 0.
    return clampTo((plain - lo) / (hi - lo), 0.0, 1.0);
}

double IntegerParameter::normalizedValue() const { return toNormalized(value()); }

double IntegerParameter::defaultNormalizedValue() const { return toNormalized(default_); }

void IntegerParameter::textForNormalized(double normalized, char* buffer, size_t size) const {
    std::snprintf(buffer, size, "%d", roundedPlain(normalized));
}

bool IntegerParameter::normalizedFromText(std::string_view text, double& normalized) const {
    normalized = kQuietNaN;
    char buffer[kParseBufferSize];
    if (!copyForParsing(text, buffer)) return false;
    long long v;
    if (!scanInteger(buffer, v)) return false;
    // An integer outside the range is accepted and clamped: "25" for 0..10 gives 1.0 and returns
    // true.
    normalized = toNormalized(static_cast<double>(v));
    return true;
}

void IntegerParameter::setNormalizedValue(double normalized) {
    if (!sanitizeNormalized(normalized)) return;
    int v = roundedPlain(normalized);
    ScopedLock lock(valueMutex());
    value_.store(v, std::memory_order_release);
}

void IntegerParameter::writeValueText(char* buffer, size_t size) const {
    std::snprintf(buffer, size, "%d", value());
}

// ---------------------------------------------------------------------------
// EnumParameter

EnumParameter::EnumParameter(int index, std::string_view name,
                             std::span<const std::string_view> possibleValues, int defaultValue)
    : IntegerParameter(index, name, "", 0, static_cast<int>(possibleValues.size()) - 1, defaultValue),
      possibleValues_(core::mallocCopy(possibleValues)) {}

// Frees the copy of the value names taken with mallocCopy in the constructor.
EnumParameter::~EnumParameter() { core::freeArray(possibleValues_); }

void EnumParameter::textForNormalized(double normalized, char* buffer, size_t size) const {
    // roundedPlain stays within [0, count - 1], so the index is inside possibleValues_; with three
    // names, 0.5 gives index 1.
    std::string_view text = possibleValues_[static_cast<size_t>(roundedPlain(normalized))];
    std::snprintf(buffer, size, "%.*s", static_cast<int>(text.size()), text.data());
}

bool EnumParameter::normalizedFromText(std::string_view text, double& normalized) const {
    normalized = kQuietNaN;
    for (size_t i = 0; i < possibleValues_.size(); ++i) {
        // Exact, case-sensitive match; with three names the third gives 2 / 2 = 1.0.
        if (possibleValues_[i] == text) {
            normalized = toNormalized(static_cast<double>(i));
            return true;
        }
    }
    return false;
}

void EnumParameter::writeValueText(char* buffer, size_t size) const {
    // Size 0 leaves the buffer untouched; otherwise the text is cut to size - 1 bytes, so size 4
    // turns "medium" into "med".
    if (size == 0) return;
    std::string_view text = possibleValues_[static_cast<size_t>(value())];
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (n) std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// ---------------------------------------------------------------------------
// FloatParameter

FloatParameter::FloatParameter(int index, std::string_view name, std::string_view label, double minValue,
                               double maxValue, double defaultValue)
    : Parameter(index, name, label),
      value_(defaultValue),
      min_(minValue),
      max_(maxValue),
      default_(defaultValue) {}

double FloatParameter::value() const {
    ScopedLock lock(valueMutex());
    return value_.load(std::memory_order_relaxed);
}

double FloatParameter::valueAtomic() const { return value_.load(std::memory_order_acquire); }

void FloatParameter::setFromEditor(double plain) {
    // NaN is dropped; other values are clamped to [min, max] before the edit sequence runs.
    if (std::isnan(plain)) return;
    double v = clampTo(plain, min_, max_);
    runEditSequence([&] { value_.store(v, std::memory_order_release); });
}

void FloatParameter::setNormalizedFromEditor(double normalized) {
    double v = clampTo(normalizedToPlain(normalized), min_, max_);
    // Checked after the clamp because clampTo passes a NaN from the mapping through unchanged.
    if (std::isnan(v)) return;
    runEditSequence([&] { value_.store(v, std::memory_order_release); });
}

double FloatParameter::normalizedValue() const { return plainToNormalized(value()); }

double FloatParameter::defaultNormalizedValue() const { return plainToNormalized(default_); }

void FloatParameter::textForNormalized(double normalized, char* buffer, size_t size) const {
    // Two decimals: 3.14159 prints as "3.14".
    std::snprintf(buffer, size, "%2.2f", normalizedToPlain(normalized));
}

bool FloatParameter::normalizedFromText(std::string_view text, double& normalized) const {
    normalized = kQuietNaN;
    char buffer[kParseBufferSize];
    if (!copyForParsing(text, buffer)) return false;
    float v;
    if (!scanFloat(buffer, v)) return false;
    // The text is read in single precision, then widened before mapping.
    double n = plainToNormalized(static_cast<double>(v));
    // "nan", or a value outside a mapping's domain (a negative frequency),
    // is no value of this parameter.
    if (std::isnan(n)) return false;
    normalized = n;
    return true;
}

void FloatParameter::setNormalizedValue(double normalized) {
    if (!sanitizeNormalized(normalized)) return;
    double v = normalizedToPlain(normalized);
    // A mapping can return NaN; such a value is not stored.
    if (std::isnan(v)) return;
    ScopedLock lock(valueMutex());
    value_.store(v, std::memory_order_release);
}

void FloatParameter::writeValueText(char* buffer, size_t size) const {
    std::snprintf(buffer, size, "%2.2f", value());
}

// ---------------------------------------------------------------------------
// Mappings

LinearFloatParameter::LinearFloatParameter(int index, std::string_view name, std::string_view label,
                                           float minValue, float maxValue, float defaultValue)
    : FloatParameter(index, name, label, minValue, maxValue, defaultValue) {}

double LinearFloatParameter::plainToNormalized(double plain) const {
    // With range 20..120, plain 70 gives (70 - 20) / 100 = 0.5.
    return clampTo((plain - minValue()) / (maxValue() - minValue()), 0.0, 1.0);
}

double LinearFloatParameter::normalizedToPlain(double normalized) const {
    // The result is clamped to the range, so normalized 1.2 gives 120 for range 20..120.
    return clampTo(minValue() + (maxValue() - minValue()) * normalized, minValue(), maxValue());
}

LogFloatParameter::LogFloatParameter(int index, std::string_view name, std::string_view label,
                                     double minValue, double maxValue, double defaultValue)
    : FloatParameter(index, name, label, minValue, maxValue, defaultValue) {}

double LogFloatParameter::plainToNormalized(double plain) const {
    // With range 20..20000, plain 632.46 gives log(31.62) / log(1000), about 0.5: the midpoint is
    // the geometric mean.
    return clampTo(std::log(plain / minValue()) / std::log(maxValue() / minValue()), 0.0, 1.0);
}

// Not clamped: host values reach it already clamped to [0, 1].
double LogFloatParameter::normalizedToPlain(double normalized) const {
    // The inverse of the mapping above: normalized 0.5 gives 20 times the square root of 1000,
    // about 632.46.
    return minValue() * std::exp(normalized * std::log(maxValue() / minValue()));
}

GainParameter::GainParameter(int index, std::string_view name, double maxDb, double defaultDb, double shape)
    : FloatParameter(index, name, "dB", -std::numeric_limits<double>::infinity(), maxDb, defaultDb),
      shape_(shape) {}

double GainParameter::plainToNormalized(double plain) const {
    // The plain value's gain relative to the top value's gain, raised to 1 / shape: with shape 2,
    // a relative gain of 0.25 gives 0.5.
    double relative = core::decibelToGain(plain) / core::decibelToGain(maxValue());
    return clampTo(std::pow(relative, 1.0 / shape_), 0.0, 1.0);
}

// Not clamped: host values reach it already clamped to [0, 1]. 0 gives
// minus infinity.
double GainParameter::normalizedToPlain(double normalized) const {
    // The inverse: with shape 2, normalized 0.5 gives a relative gain of 0.25 of the top value's
    // gain.
    return core::gainToDecibel(core::decibelToGain(maxValue()) * std::pow(normalized, shape_));
}

void GainParameter::writeValueText(char* buffer, size_t size) const {
    // One decimal instead of the two used by FloatParameter.
    std::snprintf(buffer, size, "%2.1f", value());
}

PowFloatParameter::PowFloatParameter(int index, std::string_view name, std::string_view label,
                                     double minValue, double maxValue, double defaultValue, double shape)
    : FloatParameter(index, name, label, minValue, maxValue, defaultValue), shape_(shape) {}

double PowFloatParameter::plainToNormalized(double plain) const {
    // With range 0..100 and shape 2, plain 25 gives position 0.25 and normalized 0.5.
    double position = clampTo((plain - minValue()) / (maxValue() - minValue()), 0.0, 1.0);
    return std::pow(position, 1.0 / shape_);
}

double PowFloatParameter::normalizedToPlain(double normalized) const {
    // The inverse: with range 0..100 and shape 2, normalized 0.5 gives 0.25 and plain 25, clamped
    // to the range.
    return clampTo(minValue() + (maxValue() - minValue()) * std::pow(normalized, shape_), minValue(),
                   maxValue());
}

}  // namespace vexil::client
