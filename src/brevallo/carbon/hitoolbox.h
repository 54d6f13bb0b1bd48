#pragma once
// The HIToolbox types that the Carbon bindings take: opaque references to
// event loops, handlers, targets, timers, windows, controls and views, and
// the few small records passed by value or pointer.

#include <cstdint>

#include "brevallo/carbon/coreaudio.h"
#include "brevallo/carbon/coregraphics.h"

namespace brevallo::carbon {

struct OpaqueEventLoopRef;
struct OpaqueEventHandlerRef;
struct OpaqueEventHandlerCallRef;
struct OpaqueEventTargetRef;
struct OpaqueEventLoopTimerRef;
struct OpaqueEventRef;
struct OpaqueWindowPtr;
struct OpaqueControlRef;
using EventLoopRef = OpaqueEventLoopRef*;
using EventHandlerRef = OpaqueEventHandlerRef*;
using EventHandlerCallRef = OpaqueEventHandlerCallRef*;
using EventTargetRef = OpaqueEventTargetRef*;
using EventLoopTimerRef = OpaqueEventLoopTimerRef*;
using EventRef = OpaqueEventRef*;
using WindowRef = OpaqueWindowPtr*;
using ControlRef = OpaqueControlRef*;
using HIViewRef = ControlRef;  // views and controls are the same objects

using WindowAttributes = uint32_t;
using EventParamName = OSType;
using EventParamType = OSType;
using EventTimerInterval = double;  // seconds
using HICoordinateSpace = uint32_t;
using HIPoint = CGPoint;
using HIRect = CGRect;

struct EventTypeSpec {
    OSType eventClass;
    uint32_t eventKind;
};

struct HIViewID {
    OSType signature;
    int32_t id;
};

// QuickDraw's rectangle, in 16-bit coordinates.
struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

using EventHandlerUPP = OSStatus (*)(EventHandlerCallRef handlerCall, EventRef event, void* userData);
using EventLoopTimerUPP = void (*)(EventLoopTimerRef timer, void* userData);

}  // namespace brevallo::carbon
