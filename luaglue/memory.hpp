#pragma once
// A memory limit for one Lua interpreter. Every block the interpreter
// allocates is counted, and a request that would take the total past the
// limit is refused: Lua then raises its own "not enough memory" error in the
// script that asked, which ends in a protected call or a coroutine resume
// like any other error, while the rest of the process keeps its memory. A
// script that grows a table without bound therefore fails on its own instead
// of taking the process down.
//
// Reporting such an error needs a little memory of its own (the traceback is
// built by Lua): a Reserve opens a fixed amount of room above the limit for
// as long as it lives.

#include <cstddef>

#include "bind/lua.hpp"

namespace luaglue {

// The limit of the story's interpreter unless told otherwise: far above what
// a visual novel's scripts hold, far below what takes a desktop down.
inline constexpr std::size_t defaultMemoryLimit = std::size_t{1} << 30;

class LuaMemory {
public:
    explicit LuaMemory(std::size_t limit = defaultMemoryLimit) noexcept : limit_(limit) {}
    // The interpreter made by newState must be closed before this object goes.
    LuaMemory(const LuaMemory&) = delete;
    LuaMemory& operator=(const LuaMemory&) = delete;

    // A new interpreter (no standard library) whose allocations are counted
    // here, with the panic function that luaL_newstate installs. Null when
    // even its first blocks do not fit.
    lua_State* newState();

    std::size_t used() const noexcept { return used_; }
    std::size_t limit() const noexcept { return limit_; }
    // Takes effect with the next request; blocks held already stay.
    void setLimit(std::size_t limit) noexcept { limit_ = limit; }

    // Room above the limit while it lives; reserves nest.
    class Reserve {
    public:
        Reserve(LuaMemory& memory, std::size_t bytes) noexcept : memory_(memory), bytes_(bytes) {
            memory_.extra_ += bytes_;
        }
        ~Reserve() { memory_.extra_ -= bytes_; }
        Reserve(const Reserve&) = delete;
        Reserve& operator=(const Reserve&) = delete;

    private:
        LuaMemory& memory_;
        std::size_t bytes_;
    };

    // Lua's allocation function over a LuaMemory given as `ud`.
    static void* allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) noexcept;

private:
    std::size_t used_ = 0;
    std::size_t limit_;
    std::size_t extra_ = 0;
};

}  // namespace luaglue
