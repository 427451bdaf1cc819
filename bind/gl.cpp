/*
 * Fills the project's table of OpenGL function pointers for the context that is current.
 * loadOpenGL opens a library, has resolveGL look up each name, then checks the context's version
 * through the freshly filled glGetString pointer. SDL2 must be loaded and a context made current
 * first, and the file-level library handle must be set before resolveGL can fall back on it.
 */
#define BIND_OPENGL_IMPLEMENTATION
#include "bind/gl.hpp"

#include <dlfcn.h>

#include <cctype>
#include <cstring>

#include "bind/sdl2.hpp"

BIND_OPENGL_FUNCTIONS(BIND_DEFINE)
BIND_OPENGL_OPTIONAL_FUNCTIONS(BIND_DEFINE)

namespace bind {

namespace {
Library openglLibrary;
// Set only after every check has passed; a later failing call does not clear it.
bool openglLoaded = false;

// The context's own entry points come first (they may differ per context);
// the library's exports serve when SDL knows none.
void* resolveGL(const char* name) {
    void* p = bind_SDL_GL_GetProcAddress ? bind_SDL_GL_GetProcAddress(name) : nullptr;
    if (!p && openglLibrary.handle) p = dlsym(openglLibrary.handle, name);
    return p;
}
}  // namespace

// Writes major and minor only on success: "4.6.0 Core" gives 4 and 6, while "4." returns false and
// leaves both untouched.
bool parseGLVersion(const char* text, int& major, int& minor) {
    if (!text) return false;
    if (std::strncmp(text, "OpenGL ES", 9) == 0) return false;
    const char* p = text;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    int ma = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) ma = ma * 10 + (*p++ - '0');
    if (*p++ != '.' || !std::isdigit(static_cast<unsigned char>(*p))) return false;
    int mi = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) mi = mi * 10 + (*p++ - '0');
    major = ma;
    minor = mi;
    return true;
}

LoadResult loadOpenGL(std::span<const char* const> names) {
    // An OpenGL library exports glGetString; any other file is not one.
    void* probe = nullptr;
    const Symbol probeSymbols[] = {{"glGetString", &probe}};
    Library library;
    LoadResult opened = loadLibrary(names, probeSymbols, library);
    if (opened != LoadResult::Loaded) return opened;
    openglLibrary = library;

    if (!bind_SDL_GL_GetCurrentContext || !bind_SDL_GL_GetCurrentContext())
        return LoadResult::NoContext;

    static const Symbol required[] = {BIND_OPENGL_FUNCTIONS(BIND_SYMBOL)};
    static const Symbol optional[] = {BIND_OPENGL_OPTIONAL_FUNCTIONS(BIND_SYMBOL)};
    if (!resolveSymbols(resolveGL, required)) return LoadResult::BadLibrary;
    // The result is ignored because these functions may be absent.
    resolveSymbols(resolveGL, optional);

    int major = 0, minor = 0;
    const char* version = reinterpret_cast<const char*>(bind_glGetString(GL_VERSION));
    if (!parseGLVersion(version, major, minor)) return LoadResult::BadLibrary;
    // The minor number counts only when the majors are equal: 3.2 is refused, 4.0 passes.
    if (major < openglMinimumMajor || (major == openglMinimumMajor && minor < openglMinimumMinor))
        return LoadResult::BadLibrary;

    openglLoaded = true;
    return LoadResult::Loaded;
}

bool isOpenGLLoaded() { return openglLoaded; }

}  // namespace bind
