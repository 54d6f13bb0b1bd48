#pragma once
// Parameters: every automatable value of a plug-in.
//
// The host sees a parameter by its index and exchanges its value as a
// normalized number in [0, 1]; the editor's widgets listen to it and edit it
// in gestures. Parameter is the abstract base (identity, listeners, the value
// mutex, the operations shared by every kind); the kinds below add the value
// and its mapping between plain and normalized values.
//
// Threads:
// - host calls (setNormalizedFromHost, normalizedForHost, writeDisplayText,
//   name, label) come on whatever thread the host uses, often the audio
//   thread;
// - editor calls (listeners, gestures, the setFromEditor family) come on the
//   host's main thread;
// - values are written under the value mutex with whole-word atomic stores,
//   so the audio thread reads them without a lock (valueAtomic);
// - listeners are told on the thread that changed the value. The listener
//   list takes no lock on that path: adding and removing may run while
//   another thread notifies.
//
// Host values are untrusted: a NaN is ignored and anything outside [0, 1] is
// clamped before it can reach the stored value, for every kind.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vexil/core/sync.h"

namespace vexil::client {

class Client;
class IHostCommand;
class Parameter;

// Told about value changes and edit gestures. Implemented by the editor's
// widgets. Called on whatever thread changed the value: an implementation
// only records the change (marks itself dirty, sets flags) and must not add
// or remove listeners of the parameter that is calling it.
class IParameterListener {
public:
    virtual ~IParameterListener() = default;
    virtual void parameterValueChanged(Parameter* parameter) = 0;
    virtual void parameterGestureBegan(Parameter* parameter) = 0;
    virtual void parameterGestureEnded(Parameter* parameter) = 0;
};

// The listeners of one parameter.
//
// Notifiers (any thread, the audio thread included) walk an immutable
// snapshot of the list without locking, waiting or allocating. Writers (add,
// remove; in practice the main thread) build a new snapshot, publish it with
// one atomic store, and then wait until every walk that may still see the
// old snapshot has finished before freeing it: after remove() returns, the
// removed listener is no longer being called by anyone, so its owner may
// destroy it. Walks are counted in two counters chosen by a phase bit; the
// writer flips the phase before draining a counter, so a stream of new walks
// cannot keep it waiting.
class ParameterListenerList {
public:
    ParameterListenerList() = default;
    ~ParameterListenerList();
    ParameterListenerList(const ParameterListenerList&) = delete;
    ParameterListenerList& operator=(const ParameterListenerList&) = delete;

    // Appends; no test for duplicates (a listener added twice is told twice).
    void add(IParameterListener* listener);

    // Removes the first equal entry by moving the last entry into its place
    // (the order of the others is not kept). An absent listener is ignored.
    void remove(IParameterListener* listener);

    // Calls f(listener) for each listener, in list order. Lock-free; safe on
    // the audio thread.
    template <class F>
    void forEach(F&& f) const {
        uint32_t slot = phase_.load(std::memory_order_seq_cst) & 1u;
        activeWalks_[slot].fetch_add(1, std::memory_order_seq_cst);
        const Snapshot* snapshot = current_.load(std::memory_order_seq_cst);
        if (snapshot) {
            IParameterListener* const* items = snapshot->items();
            for (size_t i = 0; i < snapshot->count; ++i) f(items[i]);
        }
        activeWalks_[slot].fetch_sub(1, std::memory_order_release);
    }

private:
    struct Snapshot {
        size_t count;  // the items follow, pointer-aligned (sizeof(size_t) == sizeof(void*) here)
        IParameterListener** items() { return reinterpret_cast<IParameterListener**>(this + 1); }
        IParameterListener* const* items() const {
            return reinterpret_cast<IParameterListener* const*>(this + 1);
        }
    };

    static Snapshot* allocateSnapshot(size_t count);
    // Publishes `next` (null for an empty list), waits until no walk can see
    // the previous snapshot, then frees it.
    void replace(Snapshot* next);
    void waitForWalks();

    std::atomic<Snapshot*> current_{nullptr};
    std::atomic<uint32_t> phase_{0};
    mutable std::atomic<uint32_t> activeWalks_[2] = {0, 0};
    core::UncheckedMutex writerMutex_;  // serialises writers; notifiers never take it
};

// The abstract parameter. The virtual operations are declared in their slot
// order; the kinds provide the pure ones.
class Parameter {
public:
    virtual ~Parameter();
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    virtual std::string_view name() const;
    virtual std::string_view label() const;
    virtual int index() const;

    // Host side: stores the value for `normalized` (NaN ignored, clamped to
    // [0, 1]) and tells the listeners. Not echoed back to the host.
    virtual void setNormalizedFromHost(double normalized);
    virtual double normalizedForHost() const;
    // The current value's text for the host: writeValueText.
    virtual void writeDisplayText(char* buffer, size_t size) const;

    // Editor side, main thread.
    virtual void addListener(IParameterListener* listener);
    virtual void removeListener(IParameterListener* listener);
    // The host's begin (when a host is attached) first, then every listener.
    virtual void beginGesture();
    virtual void endGesture();

    // The current value mapped to [0, 1], read under the value mutex.
    virtual double normalizedValue() const = 0;
    // The default value mapped to [0, 1].
    virtual double defaultNormalizedValue() const = 0;
    // The text of the value `normalized` stands for; the parameter is not changed.
    virtual void textForNormalized(double normalized, char* buffer, size_t size) const = 0;
    // Parses a text into a normalized value. `normalized` is a quiet NaN
    // whenever the result is false (the text is no value of this parameter).
    virtual bool normalizedFromText(std::string_view text, double& normalized) const = 0;
    // Stores the value for `normalized` under the value mutex and tells
    // nobody. NaN is ignored and the rest clamped to [0, 1].
    virtual void setNormalizedValue(double normalized) = 0;
    // The current value as zero-terminated text of at most size - 1
    // characters.
    virtual void writeValueText(char* buffer, size_t size) const = 0;

    // parameterValueChanged of every listener, in list order.
    virtual void notifyListeners();

    // The owning client (not owned); set once by the client's initialisation.
    void setClient(Client* client) { client_ = client; }
    Client* client() const { return client_; }

protected:
    Parameter(int index, std::string_view name, std::string_view label);

    // The editor-side edit sequence shared by every setter: under the value
    // mutex store the value (`store`, already clamped) and read it back with
    // normalizedValue, which locks the same mutex again; then automate the
    // read-back value to the host and tell the listeners.
    template <class Store>
    void runEditSequence(Store&& store) {
        double normalized;
        {
            core::ScopedLock lock(valueMutex_);
            store();
            normalized = normalizedValue();
        }
        automateAndNotify(normalized);
    }

    // Brings a host value into range: false for NaN (to be ignored),
    // otherwise clamps `normalized` to [0, 1].
    static bool sanitizeNormalized(double& normalized);

    // Guards the value that each kind adds. Recursive: the edit sequence
    // holds it while normalizedValue locks it again.
    core::UncheckedMutex& valueMutex() const { return valueMutex_; }

private:
    IHostCommand* hostCommand() const;
    void automateAndNotify(double normalized);

    Client* client_ = nullptr;
    int32_t index_;
    std::string_view name_;   // not copied: lives as long as the program
    std::string_view label_;
    ParameterListenerList listeners_;
    mutable core::UncheckedMutex valueMutex_;
};

// ---------------------------------------------------------------------------
// The kinds.

// On or off. Normalized 1 or 0; a normalized value of 0.5 or more sets it on.
// Texts "yes" and "no".
class BoolParameter : public Parameter {
public:
    BoolParameter(int index, std::string_view name, bool defaultValue);

    bool value() const;  // under the value mutex
    void setFromEditor(bool value);

    double normalizedValue() const override;
    double defaultNormalizedValue() const override;
    void textForNormalized(double normalized, char* buffer, size_t size) const override;
    bool normalizedFromText(std::string_view text, double& normalized) const override;
    void setNormalizedValue(double normalized) override;
    void writeValueText(char* buffer, size_t size) const override;

private:
    std::atomic<bool> value_;
    bool defaultValue_;
};

// An integer in [min, max] (min < max). A normalized n stands for
// min + (max - min) n plus 0.5, truncated toward zero and clamped to the
// range: halves round up for positive values, but negative values move
// toward zero (with min -3, n = 0 stands for -2).
class IntegerParameter : public Parameter {
public:
    IntegerParameter(int index, std::string_view name, std::string_view label, int minValue, int maxValue,
                     int defaultValue);

    int value() const;        // under the value mutex
    int valueAtomic() const;  // without the mutex
    int minValue() const { return min_; }
    int maxValue() const { return max_; }
    int defaultValue() const { return default_; }
    int numValues() const { return max_ - min_ + 1; }
    // Clamps to [min, max], then the edit sequence.
    void setFromEditor(int value);

    double normalizedValue() const override;
    double defaultNormalizedValue() const override;
    void textForNormalized(double normalized, char* buffer, size_t size) const override;
    bool normalizedFromText(std::string_view text, double& normalized) const override;
    void setNormalizedValue(double normalized) override;
    void writeValueText(char* buffer, size_t size) const override;

protected:
    // The plain integer a normalized value stands for (see the class comment).
    int roundedPlain(double normalized) const;
    // (plain - min) / (max - min) clamped to [0, 1].
    double toNormalized(double plain) const;

private:
    std::atomic<int32_t> value_;
    int32_t min_;
    int32_t max_;
    int32_t default_;
};

// A choice among named values; the value indexes possibleValues, with min 0
// and max the last index (at least two values). The texts are the names,
// matched exactly (case-sensitive) when parsed. The array of names is copied;
// the texts themselves are not and must live as long as the parameter.
class EnumParameter : public IntegerParameter {
public:
    EnumParameter(int index, std::string_view name, std::span<const std::string_view> possibleValues,
                  int defaultValue);
    ~EnumParameter() override;

    std::span<const std::string_view> possibleValues() const { return possibleValues_; }

    void textForNormalized(double normalized, char* buffer, size_t size) const override;
    bool normalizedFromText(std::string_view text, double& normalized) const override;
    // Copies the name cut to size - 1 characters; writes the terminating zero
    // only when size is not 0.
    void writeValueText(char* buffer, size_t size) const override;

private:
    std::span<std::string_view> possibleValues_;  // own C heap copy of the views
};

// The real-valued kinds: a plain value in [min, max] and a mapping to and
// from normalized values. Texts "%2.2f" of the plain value.
class FloatParameter : public Parameter {
public:
    double value() const;        // under the value mutex
    double valueAtomic() const;  // one 64-bit atomic read, no lock: the audio thread's way
    double defaultValue() const { return default_; }
    double minValue() const { return min_; }
    double maxValue() const { return max_; }

    // Clamps the plain value to [min, max], then the edit sequence. NaN is ignored.
    void setFromEditor(double plain);
    // normalizedToPlain, clamped to [min, max], then the edit sequence. A
    // value that maps to NaN is ignored.
    void setNormalizedFromEditor(double normalized);

    double normalizedValue() const override;
    double defaultNormalizedValue() const override;
    void textForNormalized(double normalized, char* buffer, size_t size) const override;
    bool normalizedFromText(std::string_view text, double& normalized) const override;
    void setNormalizedValue(double normalized) override;
    void writeValueText(char* buffer, size_t size) const override;

    virtual double plainToNormalized(double plain) const = 0;
    virtual double normalizedToPlain(double normalized) const = 0;

protected:
    FloatParameter(int index, std::string_view name, std::string_view label, double minValue,
                   double maxValue, double defaultValue);

private:
    std::atomic<double> value_;
    double min_;
    double max_;
    double default_;

    static_assert(std::atomic<double>::is_always_lock_free, "the audio thread reads values lock-free");
};

// Linear mapping over [min, max] (min < max).
class LinearFloatParameter : public FloatParameter {
public:
    LinearFloatParameter(int index, std::string_view name, std::string_view label, float minValue,
                         float maxValue, float defaultValue);

    double plainToNormalized(double plain) const override;
    double normalizedToPlain(double normalized) const override;
};

// Logarithmic mapping over [min, max] (0 < min < max): equal normalized
// steps are equal ratios.
class LogFloatParameter : public FloatParameter {
public:
    LogFloatParameter(int index, std::string_view name, std::string_view label, double minValue,
                      double maxValue, double defaultValue);

    double plainToNormalized(double plain) const override;
    double normalizedToPlain(double normalized) const override;
};

// A level in decibels from minus infinity to maxDb. The linear gain relative
// to maxDb is the normalized value raised to `shape` (> 0); normalized 0 is
// minus infinity. Label "dB"; display text "%2.1f" (e.g. "-inf").
// The default may be given as an integer number of decibels; it converts to
// a real.
class GainParameter : public FloatParameter {
public:
    GainParameter(int index, std::string_view name, double maxDb, double defaultDb, double shape = 2.0);

    double shape() const { return shape_; }

    double plainToNormalized(double plain) const override;
    double normalizedToPlain(double normalized) const override;
    void writeValueText(char* buffer, size_t size) const override;

private:
    double shape_;
};

// Linear mapping over [min, max] shaped by a power (shape > 0): the plain
// value's position in the range is the normalized value raised to `shape`.
class PowFloatParameter : public FloatParameter {
public:
    PowFloatParameter(int index, std::string_view name, std::string_view label, double minValue,
                      double maxValue, double defaultValue, double shape);

    double shape() const { return shape_; }

    double plainToNormalized(double plain) const override;
    double normalizedToPlain(double normalized) const override;

private:
    double shape_;
};

}  // namespace vexil::client
