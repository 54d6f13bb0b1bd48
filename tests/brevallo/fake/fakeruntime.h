#pragma once
// A fake Objective-C runtime for tests of the Cocoa wrappers and of the code
// built on them. Installing it puts typed fakes in place of the bound
// sel_registerName and objc_getClass: selectors and classes become interned
// names (tagged "sel:" and "class:"), every lookup is logged. A test then
// puts one of the messengers below in place of objc_msgSend, the one whose
// signature matches the messages it will send (every call site casts
// objc_msgSend to its message's signature, so the fake must have exactly
// that type); each logs what it receives. Messages of different signatures
// in a row take a script: each messenger, once called, puts the next one of
// the script in place. Single-threaded; one installed runtime at a time.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "brevallo/cocoa/cocoa.h"

namespace brevallo::fakes {

using cocoa::Id;
using cocoa::MsgSendFn;
using cocoa::NSUInteger;
using cocoa::Sel;

struct Sent {
    Id receiver = nullptr;
    Sel selector = nullptr;
    Id object = nullptr;       // an object argument
    NSUInteger number = 0;     // a number argument
    std::u16string text;       // a 16-bit text argument, up to its zero
};

class FakeRuntime {
public:
    FakeRuntime() {
        current() = this;
        cocoa::sel_registerName = &selRegisterName;
        cocoa::objc_getClass = &getClass;
    }
    ~FakeRuntime() {
        cocoa::sel_registerName = nullptr;
        cocoa::objc_getClass = nullptr;
        cocoa::objc_msgSend = nullptr;
        current() = nullptr;
    }
    FakeRuntime(const FakeRuntime&) = delete;
    FakeRuntime& operator=(const FakeRuntime&) = delete;

    Sel sel(const std::string& name) { return static_cast<Sel>(token("sel:" + name)); }
    Id cls(const std::string& name) { return static_cast<Id>(token("class:" + name)); }
    void* token(const std::string& tagged) {
        for (std::string& s : interned_) {
            if (s == tagged) return s.data();
        }
        interned_.push_back(tagged);
        return interned_.back().data();
    }

    // A messenger (a function of the messages' signature) as objc_msgSend's type.
    template <class Fn>
    static MsgSendFn* messenger(Fn* f) {
        return reinterpret_cast<MsgSendFn*>(f);
    }
    // Installs one messenger for every message that follows.
    template <class Fn>
    void useMessenger(Fn* f) {
        useScript({messenger(f)});
    }
    // Installs the first messenger; after each message the next one of the
    // script takes its place (the last one stays).
    void useScript(std::vector<MsgSendFn*> script) {
        script_ = std::move(script);
        next_ = 1;
        cocoa::objc_msgSend = script_.empty() ? nullptr : script_[0];
    }

    std::vector<std::string> lookups;  // "sel:NAME" or "class:NAME", in call order
    std::vector<Sent> sent;            // messages, in call order
    Id replyObject = reinterpret_cast<Id>(uintptr_t{0x5150});
    double replySeconds = 0.0;

    // Messengers of the signatures the wrappers use.
    static void msgVoid(Id receiver, Sel selector) { current()->record(receiver, selector); }
    static void msgVoidObject(Id receiver, Sel selector, Id object) {
        current()->record(receiver, selector, object);
    }
    static Id msgObject(Id receiver, Sel selector) {
        current()->record(receiver, selector);
        return current()->replyObject;
    }
    static Id msgObjectNumber(Id receiver, Sel selector, NSUInteger number) {
        current()->record(receiver, selector, nullptr, number);
        return current()->replyObject;
    }
    static Id msgString(Id receiver, Sel selector, const char16_t* text, NSUInteger length) {
        Sent& s = current()->record(receiver, selector, nullptr, length);
        for (const char16_t* c = text; *c; ++c) s.text.push_back(*c);
        return current()->replyObject;
    }
    static double msgDouble(Id receiver, Sel selector) {
        current()->record(receiver, selector);
        return current()->replySeconds;
    }

private:
    static FakeRuntime*& current() {
        static FakeRuntime* runtime = nullptr;
        return runtime;
    }
    static Sel selRegisterName(const char* name) {
        current()->lookups.push_back(std::string("sel:") + name);
        return current()->sel(name);
    }
    static Id getClass(const char* name) {
        current()->lookups.push_back(std::string("class:") + name);
        return current()->cls(name);
    }
    Sent& record(Id receiver, Sel selector, Id object = nullptr, NSUInteger number = 0) {
        Sent s;
        s.receiver = receiver;
        s.selector = selector;
        s.object = object;
        s.number = number;
        sent.push_back(s);
        if (next_ < script_.size()) cocoa::objc_msgSend = script_[next_++];
        return sent.back();
    }

    std::deque<std::string> interned_;
    std::vector<MsgSendFn*> script_;
    size_t next_ = 0;
};

}  // namespace brevallo::fakes
