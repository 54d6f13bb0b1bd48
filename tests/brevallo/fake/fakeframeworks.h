#pragma once
// A stand-in for the macOS frameworks, built as a shared library for the
// loader tests: it exports every name the framework loaders bind (each a
// distinct function), and working fakes of the three runtime calls the Cocoa
// loader makes while binding. The "partial" build of it lacks the last name
// of every loader's list.

#include <cstddef>
#include <cstdint>

// What the fake objc_msgSend last received: the Cocoa loader sends
// "stringWithCharacters:length:" to the NSString class while it binds.
struct FakeStringMessage {
    int calls;
    const void* receiver;
    const void* selector;
    char16_t text[64];    // the characters up to the terminating zero (cut at 63)
    size_t textLength;    // characters before the terminating zero
    uintptr_t length;     // the length argument
    const void* result;   // what the fake returned
};

// Exported as "brevalloFakeStringMessage".
using FakeStringMessageFn = const FakeStringMessage*();
