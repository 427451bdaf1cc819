#pragma once
// The shared part of every run-time library loader. Each library keeps one
// X-macro list of the functions the project calls (bind/<lib>.hpp); the list
// expands into function pointers and into the symbol table handed to
// loadLibrary, which resolves them with dlsym (or a resolver of the caller's,
// for OpenGL's SDL_GL_GetProcAddress).

#include <cstddef>
#include <span>
#include <string>

namespace bind {

enum class LoadResult {
    NotFound,    // no file name of the list could be opened
    BadLibrary,  // a file opened but a needed function (or version) is missing
    Loaded,
    NoContext,   // OpenGL only: no context is current
};

struct Symbol {
    const char* name;
    void** slot;  // where the resolved address is stored
};

// A library opened by loadLibrary. The handle is kept for the life of the
// process: the resolved pointers must stay valid until exit.
struct Library {
    void* handle = nullptr;
    std::string path;  // the name that opened
};

// Opens the first file name of `names` that dlopen accepts and resolves every
// symbol. On NotFound or BadLibrary the slots are left null.
LoadResult loadLibrary(std::span<const char* const> names, std::span<const Symbol> symbols,
                       Library& out);

// Resolves symbols through a caller's lookup (for example SDL_GL_GetProcAddress).
// Returns false when one of them is missing; the others stay resolved.
using Resolver = void* (*)(const char* name);
bool resolveSymbols(Resolver resolver, std::span<const Symbol> symbols);

// Tries to open a file name without keeping it: used to tell "not found" from
// "bad library".
bool canOpen(const char* name);

}  // namespace bind

// Helpers for the per-library X-macro lists:
//   #define MYLIB_FUNCTIONS(X) X(fnA) X(fnB)
//   MYLIB_FUNCTIONS(BIND_DECLARE)      in the header: extern pointer per function
//   MYLIB_FUNCTIONS(BIND_DEFINE)       in the .cpp: the pointer definitions
//   MYLIB_FUNCTIONS(BIND_SYMBOL)       in the .cpp: entries of a bind::Symbol table
// The pointer of function f is named bind_f; the header then maps each name to
// its pointer (#define f bind_f) so calling code reads like the plain API.
#define BIND_DECLARE(fn) extern decltype(&::fn) bind_##fn;
#define BIND_DEFINE(fn) decltype(&::fn) bind_##fn = nullptr;
#define BIND_SYMBOL(fn) ::bind::Symbol{#fn, reinterpret_cast<void**>(&bind_##fn)},

// Defines `LoadResult LOADER(names)` and `bool IS_LOADED()` for a library
// whose functions are all required: the loader resolves the whole list and
// remembers success. Used in the library's .cpp after its BIND_DEFINE line.
#define BIND_DEFINE_PLAIN_LOADER(FUNCTIONS, LOADER, IS_LOADED)                        \
    namespace bind {                                                                  \
    namespace {                                                                       \
    Library LOADER##Library;                                                          \
    bool LOADER##Loaded = false;                                                      \
    }                                                                                 \
    LoadResult LOADER(std::span<const char* const> names) {                           \
        static const Symbol symbols[] = {FUNCTIONS(BIND_SYMBOL)};                     \
        LoadResult result = loadLibrary(names, symbols, LOADER##Library);             \
        if (result == LoadResult::Loaded) LOADER##Loaded = true;                      \
        return result;                                                                \
    }                                                                                 \
    bool IS_LOADED() { return LOADER##Loaded; }                                       \
    }
