#pragma once
// Engine start-up: the log, SDL2, OpenAL, the window with its OpenGL
// context, OpenGL and the renderer, FreeType and the font system, the texture
// atlas collection and the content packages, in this order. The libraries
// are loaded at run time; one that is missing or unusable ends the process
// with a fatal log entry.

#include <span>
#include <string>

#include "bind/freetype.hpp"
#include "bind/gl.hpp"
#include "bind/openal.hpp"
#include "bind/sdl2.hpp"

namespace ov {

// Loads SDL2 (fatal "Could not load SDL2, no library found!" / "..., bad
// library!"), tells it to leave the signal handlers alone and initialises
// every subsystem. A subsystem that fails is a warning. Unless a video
// driver is asked for (SDL_VIDEODRIVER), only the drivers that show a window
// are tried: without a display the window then fails with SDL's reason.
void initSDL(std::span<const char* const> names = bind::sdl2LibraryNames);

// Loads OpenAL (fatal texts as for SDL2, naming OpenAL).
void initOAL(std::span<const char* const> names = bind::openalLibraryNames);

// Opens the default audio device and makes a context on it current. A device
// or context that cannot be made is a warning: the game runs without sound.
void initAudioEngine();

// Releases the context and closes the device of initAudioEngine (a second
// call does nothing). Sources and buffers still alive afterwards are dead
// names: OpenAL ignores calls without a current context.
void closeAudioEngine();

// Loads OpenGL into the current context (fatal texts as for SDL2, naming
// OpenGL, and "OpenGL context was not created before loading OpenGL.").
void initOGL(std::span<const char* const> names = bind::openglLibraryNames);

// Loads FreeType (fatal texts as for SDL2, naming FreeType).
void initFT(std::span<const char* const> names = bind::freetypeLibraryNames);

// The whole start-up; every step logs under "Engine".
void initEngine(const std::string& programPath);

// The shut-down after startGame returns, in this order: stops every playing
// music (joining its streaming thread) and empties the list, closes the
// audio context and device, destroys GameWindow, then AppLog. SDL and the
// OpenGL context stay up until the process ends.
void closeEngine();

}  // namespace ov
