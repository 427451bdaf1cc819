/*
 * Declares a function pointer for each listed OpenAL call and redirects the plain API names to
 * those pointers, so calling code needs no link against OpenAL. The order of the parts matters:
 * the real headers supply the prototypes, the list derives the pointer types from them, and the
 * renaming macros come last. loadOpenAL must have returned Loaded before a renamed function is
 * called.
 */
#pragma once
// OpenAL, loaded at run time. Include this header in place of <AL/al.h> and
// <AL/alc.h>; every function of the list is a pointer that loadOpenAL fills
// in, and a macro maps the plain name onto it. Extension functions (for
// example those of AL/alext.h) are fetched with alGetProcAddress or
// alcGetProcAddress once a context exists.

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <array>
#include <span>

#include "bind/loader.hpp"

// Every OpenAL function the project calls: the whole core API. A function
// added here also gets its name macro at the end of this header.
#define BIND_OPENAL_FUNCTIONS(X)                                                                    \
    X(alDopplerFactor) X(alDopplerVelocity) X(alSpeedOfSound) X(alDistanceModel) X(alEnable)       \
    X(alDisable) X(alIsEnabled) X(alGetString) X(alGetBooleanv) X(alGetIntegerv) X(alGetFloatv)    \
    X(alGetDoublev) X(alGetBoolean) X(alGetInteger) X(alGetFloat) X(alGetDouble) X(alGetError)     \
    X(alIsExtensionPresent) X(alGetProcAddress) X(alGetEnumValue) X(alListenerf) X(alListener3f)   \
    X(alListenerfv) X(alListeneri) X(alListener3i) X(alListeneriv) X(alGetListenerf)               \
    X(alGetListener3f) X(alGetListenerfv) X(alGetListeneri) X(alGetListener3i) X(alGetListeneriv)  \
    X(alGenSources) X(alDeleteSources) X(alIsSource) X(alSourcef) X(alSource3f) X(alSourcefv)      \
    X(alSourcei) X(alSource3i) X(alSourceiv) X(alGetSourcef) X(alGetSource3f) X(alGetSourcefv)     \
    X(alGetSourcei) X(alGetSource3i) X(alGetSourceiv) X(alSourcePlayv) X(alSourceStopv)            \
    X(alSourceRewindv) X(alSourcePausev) X(alSourcePlay) X(alSourceStop) X(alSourceRewind)         \
    X(alSourcePause) X(alSourceQueueBuffers) X(alSourceUnqueueBuffers) X(alGenBuffers)             \
    X(alDeleteBuffers) X(alIsBuffer) X(alBufferData) X(alBufferf) X(alBuffer3f) X(alBufferfv)      \
    X(alBufferi) X(alBuffer3i) X(alBufferiv) X(alGetBufferf) X(alGetBuffer3f) X(alGetBufferfv)     \
    X(alGetBufferi) X(alGetBuffer3i) X(alGetBufferiv)                                              \
    X(alcCreateContext) X(alcMakeContextCurrent) X(alcProcessContext) X(alcSuspendContext)         \
    X(alcDestroyContext) X(alcGetCurrentContext) X(alcGetContextsDevice) X(alcOpenDevice)          \
    X(alcCloseDevice) X(alcGetError) X(alcIsExtensionPresent) X(alcGetProcAddress)                 \
    X(alcGetEnumValue) X(alcGetString) X(alcGetIntegerv) X(alcCaptureOpenDevice)                   \
    X(alcCaptureCloseDevice) X(alcCaptureStart) X(alcCaptureStop) X(alcCaptureSamples)

// Expands to declarations such as extern decltype(&::alEnable) bind_alEnable, so each pointer's
// signature follows the included header. It has to stand above the renaming macros: the name after
// :: is macro-expanded, and with alEnable already renamed the declaration would refer to
// bind_alEnable itself.
BIND_OPENAL_FUNCTIONS(BIND_DECLARE)

namespace bind {

// The file names tried by default, in order: the Linux soname, the
// development link, then the names of the macOS builds.
inline constexpr std::array<const char*, 5> openalLibraryNames = {
    "libopenal.so.1",
    "libopenal.so",
    "../Frameworks/OpenAL.framework/OpenAL",
    "/Library/Frameworks/OpenAL.framework/OpenAL",
    "/System/Library/Frameworks/OpenAL.framework/OpenAL",
};

// Opens the first name that loads and resolves every function of the list.
LoadResult loadOpenAL(std::span<const char* const> names = openalLibraryNames);

// True once a call of loadOpenAL has returned Loaded.
bool isOpenALLoaded();

}  // namespace bind

#ifndef BIND_OPENAL_IMPLEMENTATION
// The renaming is skipped when BIND_OPENAL_IMPLEMENTATION is defined before the include, because
// BIND_DEFINE must see the real prototypes in decltype(&::fn). These macros take no parameters, so
// a name without parentheses is renamed too: alEnable then yields the function's address, but
// &alEnable yields the address of the pointer variable.
#define alDopplerFactor bind_alDopplerFactor
#define alDopplerVelocity bind_alDopplerVelocity
#define alSpeedOfSound bind_alSpeedOfSound
#define alDistanceModel bind_alDistanceModel
#define alEnable bind_alEnable
#define alDisable bind_alDisable
#define alIsEnabled bind_alIsEnabled
// Macros match whole identifiers, so this one leaves alcGetString alone, which has its own line
// further down.
#define alGetString bind_alGetString
#define alGetBooleanv bind_alGetBooleanv
#define alGetIntegerv bind_alGetIntegerv
#define alGetFloatv bind_alGetFloatv
#define alGetDoublev bind_alGetDoublev
#define alGetBoolean bind_alGetBoolean
#define alGetInteger bind_alGetInteger
#define alGetFloat bind_alGetFloat
#define alGetDouble bind_alGetDouble
// Reading the error also clears it, so a check says something about one call only if earlier
// errors were read before it.
#define alGetError bind_alGetError
#define alIsExtensionPresent bind_alIsExtensionPresent
// Functions outside the list keep their plain names; the address returned here belongs in a
// separate pointer of the caller's, cast to the right type.
#define alGetProcAddress bind_alGetProcAddress
#define alGetEnumValue bind_alGetEnumValue
#define alListenerf bind_alListenerf
#define alListener3f bind_alListener3f
#define alListenerfv bind_alListenerfv
#define alListeneri bind_alListeneri
#define alListener3i bind_alListener3i
#define alListeneriv bind_alListeneriv
#define alGetListenerf bind_alGetListenerf
#define alGetListener3f bind_alGetListener3f
#define alGetListenerfv bind_alGetListenerfv
#define alGetListeneri bind_alGetListeneri
#define alGetListener3i bind_alGetListener3i
#define alGetListeneriv bind_alGetListeneriv
#define alGenSources bind_alGenSources
#define alDeleteSources bind_alDeleteSources
#define alIsSource bind_alIsSource
#define alSourcef bind_alSourcef
#define alSource3f bind_alSource3f
#define alSourcefv bind_alSourcefv
#define alSourcei bind_alSourcei
#define alSource3i bind_alSource3i
#define alSourceiv bind_alSourceiv
#define alGetSourcef bind_alGetSourcef
#define alGetSource3f bind_alGetSource3f
#define alGetSourcefv bind_alGetSourcefv
#define alGetSourcei bind_alGetSourcei
#define alGetSource3i bind_alGetSource3i
#define alGetSourceiv bind_alGetSourceiv
#define alSourcePlayv bind_alSourcePlayv
#define alSourceStopv bind_alSourceStopv
#define alSourceRewindv bind_alSourceRewindv
#define alSourcePausev bind_alSourcePausev
#define alSourcePlay bind_alSourcePlay
#define alSourceStop bind_alSourceStop
#define alSourceRewind bind_alSourceRewind
#define alSourcePause bind_alSourcePause
#define alSourceQueueBuffers bind_alSourceQueueBuffers
// Only buffers the source has finished with can be unqueued, so streaming code asks for
// AL_BUFFERS_PROCESSED first.
#define alSourceUnqueueBuffers bind_alSourceUnqueueBuffers
#define alGenBuffers bind_alGenBuffers
// A buffer still attached to a source cannot be deleted; detach it or delete the source first.
#define alDeleteBuffers bind_alDeleteBuffers
#define alIsBuffer bind_alIsBuffer
#define alBufferData bind_alBufferData
#define alBufferf bind_alBufferf
#define alBuffer3f bind_alBuffer3f
#define alBufferfv bind_alBufferfv
#define alBufferi bind_alBufferi
#define alBuffer3i bind_alBuffer3i
#define alBufferiv bind_alBufferiv
#define alGetBufferf bind_alGetBufferf
#define alGetBuffer3f bind_alGetBuffer3f
#define alGetBufferfv bind_alGetBufferfv
#define alGetBufferi bind_alGetBufferi
#define alGetBuffer3i bind_alGetBuffer3i
#define alGetBufferiv bind_alGetBufferiv
// The al functions above act on the current context, so a device is opened, a context created on
// it and made current before they are used. Teardown runs in reverse: no current context, destroy
// the context, close the device.
#define alcCreateContext bind_alcCreateContext
#define alcMakeContextCurrent bind_alcMakeContextCurrent
#define alcProcessContext bind_alcProcessContext
#define alcSuspendContext bind_alcSuspendContext
#define alcDestroyContext bind_alcDestroyContext
#define alcGetCurrentContext bind_alcGetCurrentContext
#define alcGetContextsDevice bind_alcGetContextsDevice
#define alcOpenDevice bind_alcOpenDevice
#define alcCloseDevice bind_alcCloseDevice
// Device errors are kept apart from those of alGetError and are read per device.
#define alcGetError bind_alcGetError
#define alcIsExtensionPresent bind_alcIsExtensionPresent
#define alcGetProcAddress bind_alcGetProcAddress
#define alcGetEnumValue bind_alcGetEnumValue
#define alcGetString bind_alcGetString
#define alcGetIntegerv bind_alcGetIntegerv
#define alcCaptureOpenDevice bind_alcCaptureOpenDevice
// Capture devices are opened and closed through their own pair of functions, not through
// alcCloseDevice.
#define alcCaptureCloseDevice bind_alcCaptureCloseDevice
#define alcCaptureStart bind_alcCaptureStart
#define alcCaptureStop bind_alcCaptureStop
// Asking for more sample frames than have been captured is an error, so query ALC_CAPTURE_SAMPLES
// with alcGetIntegerv first.
#define alcCaptureSamples bind_alcCaptureSamples
#endif
