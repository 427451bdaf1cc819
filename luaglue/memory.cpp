#include "luaglue/memory.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace luaglue {

namespace {

// What luaL_newstate's panic function does: tell, then let Lua abort.
int panic(lua_State* L) {
    const char* message = lua_tolstring(L, -1, nullptr);
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n",
                 message != nullptr ? message : "error object is not a string");
    std::fflush(stderr);
    return 0;
}

}  // namespace

void* LuaMemory::allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) noexcept {
    auto* memory = static_cast<LuaMemory*>(ud);
    // For a new block Lua passes the kind of object in osize, not a size.
    const std::size_t old = ptr != nullptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        memory->used_ -= old;
        return nullptr;
    }
    if (nsize > old) {
        // used_ - old is what stays held whatever happens; compared without
        // ever overflowing.
        const std::size_t kept = memory->used_ - old;
        const std::size_t room = memory->limit_ > SIZE_MAX - memory->extra_ ? SIZE_MAX
                                                                             : memory->limit_ + memory->extra_;
        if (kept > room || nsize > room - kept) return nullptr;
    }
    void* block = std::realloc(ptr, nsize);
    if (block == nullptr) {
        // Lua counts on a block never failing to shrink: keep the old one.
        if (nsize <= old) return ptr;
        return nullptr;
    }
    memory->used_ = memory->used_ - old + nsize;
    return block;
}

lua_State* LuaMemory::newState() {
    lua_State* L = lua_newstate(&LuaMemory::allocate, this);
    if (L != nullptr) lua_atpanic(L, &panic);
    return L;
}

}  // namespace luaglue
