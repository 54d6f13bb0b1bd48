/*
 * Declares the HIToolbox call signatures used by the Carbon window, with one process-wide pointer
 * per call. Each pointer is null until BrevalloCarbonLoader::bindSymbols stores the resolved
 * address, so every call through one must come after binding. CreateUserPaneControl is declared on
 * every build, but only the 32-bit x86 list has an entry for it, so elsewhere it stays null.
 */
#pragma once
// Carbon (HIToolbox) bindings: event handlers and timers, control and view
// lookup, view invalidation and geometry, and event parameters, for the
// Carbon window.

#include <cstdint>
#include <span>
#include <string_view>

#include "brevallo/binding.h"
#include "brevallo/carbon/coreaudio.h"
#include "brevallo/carbon/hitoolbox.h"
#include "vexil/core/sharedlib.h"

namespace brevallo::carbon {

using GetMainEventLoopFn = EventLoopRef();
using InstallEventHandlerFn = OSStatus(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                                       const EventTypeSpec* list, void* userData, EventHandlerRef* outRef);
using GetControlEventTargetFn = EventTargetRef(ControlRef control);
using GetWindowEventTargetFn = EventTargetRef(WindowRef window);
using CreateUserPaneControlFn = OSStatus(WindowRef window, const Rect* bounds, uint32_t features,
                                         ControlRef* outControl);
using GetWindowAttributesFn = OSStatus(WindowRef window, WindowAttributes* outAttributes);
using HIViewGetRootFn = HIViewRef(WindowRef window);
using HIViewFindByIDFn = OSStatus(HIViewRef startView, HIViewID id, HIViewRef* outView);
using HIViewSetNeedsDisplayInRectFn = OSStatus(HIViewRef view, const HIRect* rect, Boolean needsDisplay);
using HIViewAddSubviewFn = OSStatus(HIViewRef parent, HIViewRef newSubview);
using SizeControlFn = void(ControlRef control, int16_t width, int16_t height);
using GetEventClassFn = OSType(EventRef event);
using GetEventKindFn = uint32_t(EventRef event);
using GetEventParameterFn = OSStatus(EventRef event, EventParamName name, EventParamType desiredType,
                                     EventParamType* outActualType, ByteCount bufferSize,
                                     ByteCount* outActualSize, void* outData);
using RemoveEventLoopTimerFn = OSStatus(EventLoopTimerRef timer);
using RemoveEventHandlerFn = OSStatus(EventHandlerRef handler);
using InstallEventLoopTimerFn = OSStatus(EventLoopRef loop, EventTimerInterval fireDelay,
                                         EventTimerInterval interval, EventLoopTimerUPP timerProc,
                                         void* userData, EventLoopTimerRef* outTimer);
using HIPointConvertFn = OSStatus(HIPoint* ioPoint, HICoordinateSpace sourceSpace, void* sourceObject,
                                  HICoordinateSpace destinationSpace, void* destinationObject);
using HIViewGetBoundsFn = OSStatus(HIViewRef view, HIRect* outRect);

// Inline variables, so every translation unit that includes this header reads the same pointer the
// loader wrote.
inline GetMainEventLoopFn* GetMainEventLoop = nullptr;
// The EventHandlerRef returned through outRef is the handle RemoveEventHandler later takes.
inline InstallEventHandlerFn* InstallEventHandler = nullptr;
inline GetControlEventTargetFn* GetControlEventTarget = nullptr;
inline GetWindowEventTargetFn* GetWindowEventTarget = nullptr;
// Bound in the 32-bit x86 build only (the call has no 64-bit form).
inline CreateUserPaneControlFn* CreateUserPaneControl = nullptr;
inline GetWindowAttributesFn* GetWindowAttributes = nullptr;
inline HIViewGetRootFn* HIViewGetRoot = nullptr;
inline HIViewFindByIDFn* HIViewFindByID = nullptr;
inline HIViewSetNeedsDisplayInRectFn* HIViewSetNeedsDisplayInRect = nullptr;
inline HIViewAddSubviewFn* HIViewAddSubview = nullptr;
// Width and height are int16_t, so sizes above 32767 cannot be passed.
inline SizeControlFn* SizeControl = nullptr;
inline GetEventClassFn* GetEventClass = nullptr;
inline GetEventKindFn* GetEventKind = nullptr;
// bufferSize is the byte size of outData; outActualType and outActualSize receive the type and
// size the event actually holds.
inline GetEventParameterFn* GetEventParameter = nullptr;
inline RemoveEventLoopTimerFn* RemoveEventLoopTimer = nullptr;
inline RemoveEventHandlerFn* RemoveEventHandler = nullptr;
// The timer returned through outTimer is the handle RemoveEventLoopTimer takes; fireDelay and
// interval are both EventTimerInterval values.
inline InstallEventLoopTimerFn* InstallEventLoopTimer = nullptr;
// Rewrites ioPoint in place, from sourceSpace relative to sourceObject into destinationSpace
// relative to destinationObject.
inline HIPointConvertFn* HIPointConvert = nullptr;
inline HIViewGetBoundsFn* HIViewGetBounds = nullptr;

// Binds the Carbon functions above. Empty library name in this build.
class BrevalloCarbonLoader : public vexil::core::SharedLibLoader {
public:
    // The library name goes straight to SharedLibLoader.
    explicit BrevalloCarbonLoader(std::string_view libraryName = {}) : SharedLibLoader(libraryName) {}
    // Resolves every name of symbols(), in order; a missing one stops the process.
    void bindSymbols() override;
    // Static, so the bound list can be inspected without a loader instance.
    static std::span<const SymbolBinding> symbols();
};

}  // namespace brevallo::carbon
