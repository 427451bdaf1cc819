#pragma once
// The pieces that the table and function handles share: a counted reference to
// a value in the Lua registry, and the guard that puts the stack back to the
// height it had.

#include <utility>

#include "bind/lua.hpp"

namespace luaglue {

class LuaState;

namespace detail {

// A registry reference shared by every copy of one handle. The entry is
// released (luaL_unref) when the last copy goes, whether the state it was made
// through owns its interpreter or only wraps it: a handle made for each call of
// a native function must not leave an entry behind.
//
// The release goes through the interpreter's main thread, which lives as long
// as the interpreter does; the coroutine or the per-call wrapper the reference
// was made through may be gone by then. The interpreter itself must still be
// open when the last copy goes.
class LuaRef {
public:
    LuaRef() noexcept = default;
    LuaRef(const LuaRef& other) noexcept;
    LuaRef(LuaRef&& other) noexcept;
    LuaRef& operator=(const LuaRef& other) noexcept;
    LuaRef& operator=(LuaRef&& other) noexcept;
    ~LuaRef();

    // Pops the value at the top of `lua`'s stack into a new registry entry.
    static LuaRef takeTop(LuaState* lua);

    // Pushes the referenced value onto `lua()`'s stack; returns the new top index.
    int push() const;

    LuaState* lua() const noexcept;
    lua_State* L() const;            // lua()'s handle; throws LuaException when empty
    int id() const noexcept;         // the luaL_ref number; LUA_NOREF when empty
    long useCount() const noexcept;  // handles sharing the entry; 0 when empty
    bool empty() const noexcept { return record_ == nullptr; }

private:
    struct Record;
    void drop() noexcept;

    Record* record_ = nullptr;
};

// Throws the LuaTypeException of LuaState::enforceType when the value at
// index is not of the Lua type (LUA_TTABLE or LUA_TFUNCTION).
void enforceLuaType(LuaState* lua, int luaType, int index);

// What LuaTable and LuaFunc share: a counted registry reference to a value of
// one Lua type.
template <int LuaType>
class RefHandle {
public:
    int push() const { return ref_.push(); }  // pushes the value; returns its (positive) index
    // Checks that the top is of the handle's type, then pops it.
    void pop() const {
        lua_State* L = ref_.L();
        enforceLuaType(ref_.lua(), LuaType, -1);
        lua_settop(L, -2);
    }
    LuaState* lua() const noexcept { return ref_.lua(); }

    explicit operator bool() const noexcept { return !ref_.empty(); }
    int registryRef() const noexcept { return ref_.id(); }
    long useCount() const noexcept { return ref_.useCount(); }

protected:
    RefHandle() noexcept = default;
    explicit RefHandle(LuaRef ref) noexcept : ref_(std::move(ref)) {}
    static LuaRef takeTop(LuaState* lua) {
        enforceLuaType(lua, LuaType, -1);
        return LuaRef::takeTop(lua);
    }

private:
    LuaRef ref_;
};

// What LuaTableWeak and LuaFuncWeak share: a stack slot that holds a value of
// one Lua type. It owns nothing.
template <int LuaType>
class SlotHandle {
public:
    SlotHandle(LuaState* lua, int index) : lua_(lua), index_(index) { enforceLuaType(lua, LuaType, index); }

    int push() const noexcept { return index_; }                   // pushes nothing
    void pop() const { enforceLuaType(lua_, LuaType, index_); }  // re-checks the slot, pops nothing
    LuaState* lua() const noexcept { return lua_; }
    int index() const noexcept { return index_; }

private:
    LuaState* lua_;
    int index_;
};

// Restores the stack height of its construction when it goes out of scope,
// whether the code in between returned or threw. Never throws.
class StackTop {
public:
    explicit StackTop(lua_State* L) noexcept : L_(L), top_(lua_gettop(L)) {}
    ~StackTop() { lua_settop(L_, top_); }
    StackTop(const StackTop&) = delete;
    StackTop& operator=(const StackTop&) = delete;

private:
    lua_State* L_;
    int top_;
};

// table[key] with the key at the top: replaces the key with the value. When
// the table has a metatable, whose __index may fail, the lookup runs in
// protected mode and a failure becomes a LuaException with Lua's message: no
// Lua error ever leaves through native frames.
void getField(lua_State* L, int table);

// table[key] = value with the key and the value at the top: pops both. Runs
// in protected mode unless the table has no metatable and the key is a
// string (the only case in which Lua cannot raise).
void setField(lua_State* L, int table);

}  // namespace detail
}  // namespace luaglue
