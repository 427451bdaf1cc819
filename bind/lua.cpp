/*
 * Defines the Lua function pointers and fills them. One X-macro list yields two parallel arrays,
 * names and slots, and loadLua walks them by index beside a local scratch array, so entry i means
 * the same function in all three. The macro on this line must precede the header, since the
 * pointer definitions take their types from the unmapped prototypes.
 */
#define BIND_LUA_IMPLEMENTATION
#include "bind/lua.hpp"

#include <dlfcn.h>

#include <cstddef>
#include <string_view>

LUA_FUNCTIONS(BIND_DEFINE)

namespace bind {
namespace {

#define BIND_LUA_NAME(fn) #fn,
#define BIND_LUA_SLOT(fn) reinterpret_cast<void**>(&bind_##fn),
constexpr const char* functionNames[] = {LUA_FUNCTIONS(BIND_LUA_NAME)};
void** const functionSlots[] = {LUA_FUNCTIONS(BIND_LUA_SLOT)};
#undef BIND_LUA_NAME
#undef BIND_LUA_SLOT

constexpr std::size_t functionCount = std::size(functionNames);
static_assert(std::string_view(functionNames[0]) == "lua_version", "the version check reads slot 0");

constexpr lua_Number wantedVersion = 502;

bool luaLoaded = false;

}  // namespace

LoadResult loadLua(std::span<const char* const> names) {
    // Resolve into scratch slots first: the live pointers change only when
    // the whole library, version included, turned out to be usable.
    void* scratch[functionCount] = {};
    Symbol symbols[functionCount];
    for (std::size_t i = 0; i < functionCount; ++i) symbols[i] = Symbol{functionNames[i], &scratch[i]};

    Library library;
    const LoadResult result = loadLibrary(names, symbols, library);
    if (result != LoadResult::Loaded) return result;

    const auto version = reinterpret_cast<decltype(&::lua_version)>(scratch[0]);
    // Lua 5.2 accepts a null state here and returns its built-in version number, so no lua_State
    // has to exist yet.
    const lua_Number* number = version(nullptr);
    if (number == nullptr || *number != wantedVersion) {
        dlclose(library.handle);
        return LoadResult::BadLibrary;
    }
    // The local Library has no closing destructor, so the handle stays open and these addresses
    // stay valid.
    for (std::size_t i = 0; i < functionCount; ++i) *functionSlots[i] = scratch[i];
    luaLoaded = true;
    return LoadResult::Loaded;
}

bool isLuaLoaded() { return luaLoaded; }

}  // namespace bind
