#pragma once
// SDL2, loaded at run time. Calling code includes this header in place of
// <SDL2/SDL.h> and calls SDL as usual: every function of the list below is a
// pointer that loadSDL2 fills in, and a macro maps the plain name onto it.

#include <SDL2/SDL.h>

#include <array>
#include <span>

#include "bind/loader.hpp"

// Every SDL function the project calls. A function added here also gets its
// name macro at the end of this header.
#define BIND_SDL2_FUNCTIONS(X)                                                                     \
    /* start-up, errors, hints, versions */                                                       \
    X(SDL_Init) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_WasInit) X(SDL_Quit)              \
    X(SDL_GetError) X(SDL_ClearError) X(SDL_SetError) X(SDL_SetHint) X(SDL_SetHintWithPriority)   \
    X(SDL_GetHint) X(SDL_GetVersion) X(SDL_GetRevision) X(SDL_free) X(SDL_malloc)                 \
    X(SDL_GetCurrentVideoDriver) X(SDL_GetNumVideoDrivers) X(SDL_GetVideoDriver) X(SDL_GetBasePath)  \
    /* clock */                                                                                   \
    X(SDL_GetPerformanceCounter) X(SDL_GetPerformanceFrequency) X(SDL_GetTicks) X(SDL_GetTicks64) \
    X(SDL_Delay)                                                                                  \
    /* windows */                                                                                 \
    X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_ShowWindow) X(SDL_HideWindow)                  \
    X(SDL_RaiseWindow) X(SDL_SetWindowTitle) X(SDL_GetWindowTitle) X(SDL_SetWindowSize)           \
    X(SDL_GetWindowSize) X(SDL_SetWindowPosition) X(SDL_GetWindowPosition)                        \
    X(SDL_SetWindowFullscreen) X(SDL_GetWindowFlags) X(SDL_GetWindowID) X(SDL_GetWindowFromID)    \
    X(SDL_SetWindowResizable) X(SDL_GetDesktopDisplayMode) X(SDL_GetNumVideoDisplays)             \
    X(SDL_ShowSimpleMessageBox)                                                                   \
    /* OpenGL contexts */                                                                         \
    X(SDL_GL_SetAttribute) X(SDL_GL_GetAttribute) X(SDL_GL_ResetAttributes)                       \
    X(SDL_GL_CreateContext) X(SDL_GL_DeleteContext) X(SDL_GL_MakeCurrent)                         \
    X(SDL_GL_GetCurrentContext) X(SDL_GL_GetCurrentWindow) X(SDL_GL_SwapWindow)                   \
    X(SDL_GL_SetSwapInterval) X(SDL_GL_GetSwapInterval) X(SDL_GL_GetDrawableSize)                 \
    X(SDL_GL_GetProcAddress) X(SDL_GL_ExtensionSupported) X(SDL_GL_LoadLibrary)                   \
    /* events */                                                                                  \
    X(SDL_PumpEvents) X(SDL_PollEvent) X(SDL_WaitEventTimeout) X(SDL_PushEvent)                   \
    X(SDL_PeepEvents) X(SDL_HasEvent) X(SDL_FlushEvent) X(SDL_FlushEvents) X(SDL_EventState)      \
    X(SDL_RegisterEvents)                                                                         \
    /* keyboard and mouse */                                                                      \
    X(SDL_GetKeyboardState) X(SDL_GetModState) X(SDL_SetModState) X(SDL_GetKeyFromScancode)       \
    X(SDL_GetScancodeFromKey) X(SDL_GetScancodeName) X(SDL_GetKeyName) X(SDL_GetMouseState)       \
    X(SDL_GetGlobalMouseState) X(SDL_GetRelativeMouseState) X(SDL_WarpMouseInWindow)              \
    X(SDL_ShowCursor)                                                                             \
    /* text input and clipboard */                                                                \
    X(SDL_StartTextInput) X(SDL_StopTextInput) X(SDL_IsTextInputActive) X(SDL_SetTextInputRect)   \
    X(SDL_GetClipboardText) X(SDL_SetClipboardText) X(SDL_HasClipboardText)                       \
    /* joysticks and game controllers */                                                          \
    X(SDL_NumJoysticks) X(SDL_JoystickOpen) X(SDL_JoystickClose) X(SDL_JoystickNameForIndex)      \
    X(SDL_JoystickInstanceID) X(SDL_JoystickGetDeviceInstanceID) X(SDL_JoystickUpdate)            \
    X(SDL_JoystickAttachVirtual) X(SDL_JoystickDetachVirtual) X(SDL_JoystickIsVirtual)            \
    X(SDL_JoystickSetVirtualAxis) X(SDL_JoystickSetVirtualButton) X(SDL_JoystickEventState)       \
    X(SDL_IsGameController) X(SDL_GameControllerOpen) X(SDL_GameControllerClose)                  \
    X(SDL_GameControllerFromInstanceID) X(SDL_GameControllerGetJoystick)                          \
    X(SDL_GameControllerUpdate) X(SDL_GameControllerGetAttached) X(SDL_GameControllerGetType)     \
    X(SDL_GameControllerTypeForIndex) X(SDL_GameControllerGetButton)                              \
    X(SDL_GameControllerGetAxis) X(SDL_GameControllerRumble) X(SDL_GameControllerName)            \
    X(SDL_GameControllerNameForIndex) X(SDL_GameControllerAddMapping)                             \
    X(SDL_GameControllerEventState)

// Applies BIND_DECLARE to each name of the list. This has to stand above the name macros: once
// SDL_Init is itself a macro, an argument SDL_Init that is not used directly with # or ## is
// replaced by bind_SDL_Init before it is substituted, and the declaration could come out under the
// wrong name.
BIND_SDL2_FUNCTIONS(BIND_DECLARE)

namespace bind {

// The file names tried by default, in order: the Linux soname, the
// development link, then the names of the macOS builds.
inline constexpr std::array<const char*, 7> sdl2LibraryNames = {
    "libSDL2-2.0.so.0",
    "libSDL2.so",
    "libSDL2.dylib",
    "/opt/homebrew/lib/libSDL2.dylib",
    "SDL2",
    "/Library/Frameworks/SDL2.framework/SDL2",
    "/System/Library/Frameworks/SDL2.framework/SDL2",
};

// Opens the first name that loads and resolves every function of the list.
LoadResult loadSDL2(std::span<const char* const> names = sdl2LibraryNames);

// True once a call of loadSDL2 has returned Loaded.
bool isSDL2Loaded();

}  // namespace bind

#ifndef BIND_SDL2_IMPLEMENTATION
#define SDL_Init bind_SDL_Init
#define SDL_InitSubSystem bind_SDL_InitSubSystem
#define SDL_QuitSubSystem bind_SDL_QuitSubSystem
#define SDL_WasInit bind_SDL_WasInit
#define SDL_Quit bind_SDL_Quit
#define SDL_GetError bind_SDL_GetError
#define SDL_ClearError bind_SDL_ClearError
#define SDL_SetError bind_SDL_SetError
#define SDL_SetHint bind_SDL_SetHint
#define SDL_SetHintWithPriority bind_SDL_SetHintWithPriority
#define SDL_GetHint bind_SDL_GetHint
#define SDL_GetVersion bind_SDL_GetVersion
#define SDL_GetRevision bind_SDL_GetRevision
#define SDL_free bind_SDL_free
#define SDL_malloc bind_SDL_malloc
#define SDL_GetCurrentVideoDriver bind_SDL_GetCurrentVideoDriver
#define SDL_GetNumVideoDrivers bind_SDL_GetNumVideoDrivers
#define SDL_GetVideoDriver bind_SDL_GetVideoDriver
#define SDL_GetBasePath bind_SDL_GetBasePath
// The counter has no fixed unit; divide a difference by SDL_GetPerformanceFrequency to get
// seconds. At a frequency of 1,000,000 a difference of 16,000 is 0.016 s.
#define SDL_GetPerformanceCounter bind_SDL_GetPerformanceCounter
#define SDL_GetPerformanceFrequency bind_SDL_GetPerformanceFrequency
// Counts milliseconds in 32 bits and wraps to zero after 4,294,967,296 ms, about 49.7 days, so
// compare times by unsigned subtraction. SDL_GetTicks64 does not have this limit.
#define SDL_GetTicks bind_SDL_GetTicks
#define SDL_GetTicks64 bind_SDL_GetTicks64
#define SDL_Delay bind_SDL_Delay
#define SDL_CreateWindow bind_SDL_CreateWindow
#define SDL_DestroyWindow bind_SDL_DestroyWindow
#define SDL_ShowWindow bind_SDL_ShowWindow
#define SDL_HideWindow bind_SDL_HideWindow
#define SDL_RaiseWindow bind_SDL_RaiseWindow
#define SDL_SetWindowTitle bind_SDL_SetWindowTitle
#define SDL_GetWindowTitle bind_SDL_GetWindowTitle
#define SDL_SetWindowSize bind_SDL_SetWindowSize
#define SDL_GetWindowSize bind_SDL_GetWindowSize
#define SDL_SetWindowPosition bind_SDL_SetWindowPosition
#define SDL_GetWindowPosition bind_SDL_GetWindowPosition
#define SDL_SetWindowFullscreen bind_SDL_SetWindowFullscreen
#define SDL_GetWindowFlags bind_SDL_GetWindowFlags
#define SDL_GetWindowID bind_SDL_GetWindowID
#define SDL_GetWindowFromID bind_SDL_GetWindowFromID
#define SDL_SetWindowResizable bind_SDL_SetWindowResizable
#define SDL_GetDesktopDisplayMode bind_SDL_GetDesktopDisplayMode
#define SDL_GetNumVideoDisplays bind_SDL_GetNumVideoDisplays
#define SDL_ShowSimpleMessageBox bind_SDL_ShowSimpleMessageBox
// Attributes that shape the framebuffer or context, such as depth size or profile, have to be set
// before the window is created; setting them later does not change an existing window.
#define SDL_GL_SetAttribute bind_SDL_GL_SetAttribute
#define SDL_GL_GetAttribute bind_SDL_GL_GetAttribute
#define SDL_GL_ResetAttributes bind_SDL_GL_ResetAttributes
#define SDL_GL_CreateContext bind_SDL_GL_CreateContext
#define SDL_GL_DeleteContext bind_SDL_GL_DeleteContext
#define SDL_GL_MakeCurrent bind_SDL_GL_MakeCurrent
#define SDL_GL_GetCurrentContext bind_SDL_GL_GetCurrentContext
#define SDL_GL_GetCurrentWindow bind_SDL_GL_GetCurrentWindow
#define SDL_GL_SwapWindow bind_SDL_GL_SwapWindow
#define SDL_GL_SetSwapInterval bind_SDL_GL_SetSwapInterval
#define SDL_GL_GetSwapInterval bind_SDL_GL_GetSwapInterval
// Gives the size in pixels, which is what glViewport needs, whereas SDL_GetWindowSize gives screen
// coordinates. On a high-DPI display with a scale of 2, an 800 by 600 window can have a drawable
// of 1600 by 1200.
#define SDL_GL_GetDrawableSize bind_SDL_GL_GetDrawableSize
// Passed without a call, for example to an OpenGL loader, this name yields the pointer's current
// value, so loadSDL2 must have run by then. Writing & before it would give the address of the
// pointer variable instead of the function.
#define SDL_GL_GetProcAddress bind_SDL_GL_GetProcAddress
#define SDL_GL_ExtensionSupported bind_SDL_GL_ExtensionSupported
#define SDL_GL_LoadLibrary bind_SDL_GL_LoadLibrary
#define SDL_PumpEvents bind_SDL_PumpEvents
#define SDL_PollEvent bind_SDL_PollEvent
#define SDL_WaitEventTimeout bind_SDL_WaitEventTimeout
#define SDL_PushEvent bind_SDL_PushEvent
// SDL_PeepEvents reads the queue without gathering new input, so SDL_PumpEvents has to run first,
// while SDL_PollEvent pumps by itself. SDL's SDL_QuitRequested macro uses both functions and so
// works through these pointers.
#define SDL_PeepEvents bind_SDL_PeepEvents
#define SDL_HasEvent bind_SDL_HasEvent
#define SDL_FlushEvent bind_SDL_FlushEvent
#define SDL_FlushEvents bind_SDL_FlushEvents
#define SDL_EventState bind_SDL_EventState
#define SDL_RegisterEvents bind_SDL_RegisterEvents
// The returned array belongs to SDL and must not be freed. It is indexed by scancode, not by key
// code, and changes only as events are pumped.
#define SDL_GetKeyboardState bind_SDL_GetKeyboardState
#define SDL_GetModState bind_SDL_GetModState
#define SDL_SetModState bind_SDL_SetModState
#define SDL_GetKeyFromScancode bind_SDL_GetKeyFromScancode
#define SDL_GetScancodeFromKey bind_SDL_GetScancodeFromKey
#define SDL_GetScancodeName bind_SDL_GetScancodeName
#define SDL_GetKeyName bind_SDL_GetKeyName
#define SDL_GetMouseState bind_SDL_GetMouseState
#define SDL_GetGlobalMouseState bind_SDL_GetGlobalMouseState
// Returns the movement since its previous call, so two readers in one frame would split the motion
// between them.
#define SDL_GetRelativeMouseState bind_SDL_GetRelativeMouseState
#define SDL_WarpMouseInWindow bind_SDL_WarpMouseInWindow
#define SDL_ShowCursor bind_SDL_ShowCursor
#define SDL_StartTextInput bind_SDL_StartTextInput
#define SDL_StopTextInput bind_SDL_StopTextInput
#define SDL_IsTextInputActive bind_SDL_IsTextInputActive
#define SDL_SetTextInputRect bind_SDL_SetTextInputRect
#define SDL_GetClipboardText bind_SDL_GetClipboardText
#define SDL_SetClipboardText bind_SDL_SetClipboardText
#define SDL_HasClipboardText bind_SDL_HasClipboardText
#define SDL_NumJoysticks bind_SDL_NumJoysticks
// Takes a device index, from 0 to SDL_NumJoysticks() - 1, which can shift when a device comes or
// goes. SDL_JoystickInstanceID gives the number that stays with the opened device and that its
// input events carry.
#define SDL_JoystickOpen bind_SDL_JoystickOpen
#define SDL_JoystickClose bind_SDL_JoystickClose
#define SDL_JoystickNameForIndex bind_SDL_JoystickNameForIndex
#define SDL_JoystickInstanceID bind_SDL_JoystickInstanceID
#define SDL_JoystickGetDeviceInstanceID bind_SDL_JoystickGetDeviceInstanceID
#define SDL_JoystickUpdate bind_SDL_JoystickUpdate
#define SDL_JoystickAttachVirtual bind_SDL_JoystickAttachVirtual
#define SDL_JoystickDetachVirtual bind_SDL_JoystickDetachVirtual
#define SDL_JoystickIsVirtual bind_SDL_JoystickIsVirtual
// Values set on a virtual axis or button take effect at the next SDL_JoystickUpdate, not at once.
#define SDL_JoystickSetVirtualAxis bind_SDL_JoystickSetVirtualAxis
#define SDL_JoystickSetVirtualButton bind_SDL_JoystickSetVirtualButton
#define SDL_JoystickEventState bind_SDL_JoystickEventState
#define SDL_IsGameController bind_SDL_IsGameController
#define SDL_GameControllerOpen bind_SDL_GameControllerOpen
#define SDL_GameControllerClose bind_SDL_GameControllerClose
#define SDL_GameControllerFromInstanceID bind_SDL_GameControllerFromInstanceID
// The joystick belongs to the open controller, so it is released through SDL_GameControllerClose
// and not closed separately.
#define SDL_GameControllerGetJoystick bind_SDL_GameControllerGetJoystick
#define SDL_GameControllerUpdate bind_SDL_GameControllerUpdate
#define SDL_GameControllerGetAttached bind_SDL_GameControllerGetAttached
#define SDL_GameControllerGetType bind_SDL_GameControllerGetType
#define SDL_GameControllerTypeForIndex bind_SDL_GameControllerTypeForIndex
#define SDL_GameControllerGetButton bind_SDL_GameControllerGetButton
// Sticks range from -32768 to 32767 and triggers from 0 to 32767. Dividing by 32767 therefore
// takes a stick's lowest value slightly below -1.
#define SDL_GameControllerGetAxis bind_SDL_GameControllerGetAxis
#define SDL_GameControllerRumble bind_SDL_GameControllerRumble
#define SDL_GameControllerName bind_SDL_GameControllerName
#define SDL_GameControllerNameForIndex bind_SDL_GameControllerNameForIndex
#define SDL_GameControllerAddMapping bind_SDL_GameControllerAddMapping
// While controller events are switched off, SDL_GameControllerUpdate has to be called by hand to
// refresh the state read by the getters.
#define SDL_GameControllerEventState bind_SDL_GameControllerEventState
#endif
