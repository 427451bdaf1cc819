/*
 * Opens shared libraries with dlopen and fills tables of function pointers. loadLibrary commits in
 * two passes, collecting addresses first and writing the slots afterwards, while resolveSymbols
 * writes each slot as it goes.
 */
#include "bind/loader.hpp"

#include <dlfcn.h>

#include <vector>

namespace bind {

bool canOpen(const char* name) {
    // RTLD_NOW makes unresolved dependencies fail here instead of at a later call.
    void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!h) return false;
    dlclose(h);
    return true;
}

LoadResult loadLibrary(std::span<const char* const> names, std::span<const Symbol> symbols,
                       Library& out) {
    void* handle = nullptr;
    const char* opened = nullptr;
    for (const char* name : names) {
        handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            opened = name;
            break;
        }
    }
    if (!handle) return LoadResult::NotFound;

    std::vector<void*> found(symbols.size(), nullptr);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        found[i] = dlsym(handle, symbols[i].name);
        // The search ends at the first name that opens: a missing symbol returns at once, without
        // trying later names.
        if (!found[i]) {
            dlclose(handle);
            return LoadResult::BadLibrary;
        }
    }
    for (std::size_t i = 0; i < symbols.size(); ++i) *symbols[i].slot = found[i];
    out.handle = handle;
    out.path = opened;
    return LoadResult::Loaded;
}

bool resolveSymbols(Resolver resolver, std::span<const Symbol> symbols) {
    bool all = true;
    for (const Symbol& s : symbols) {
        void* p = resolver(s.name);
        *s.slot = p;
        if (!p) all = false;
    }
    return all;
}

}  // namespace bind
