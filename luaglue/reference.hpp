#pragma once
// The pieces that the table and function handles share: a counted reference to
// a value in the Lua registry, and the guard that puts the stack back to the
// height it had.

#include <cstddef>
#include <exception>
#include <type_traits>
#include <utility>

#include "bind/lua.hpp"

namespace luaglue {

class LuaState;

namespace detail {

struct NativeCall;

// Runs body(L) inside a Lua protected call, with the top `nargs` values of L
// as the body's stack (its indices start at 1), and leaves `nresults` values
// of what the body left (as lua_pcall adjusts them). Whatever Lua raises on
// the way (out of memory, a failing metamethod) ends in the protected call and
// is thrown as LuaException with Lua's text; a C++ exception thrown by the
// body is caught inside and thrown again here. Either way the arguments are
// gone and no result is left.
//
// The body must make only Lua API calls while nothing with a destructor is
// alive in its own frames: a Lua error leaves them by Lua's non-local exit.
// On a thread that cannot run calls (a suspended coroutine) the body runs on
// the interpreter's main thread and the values are moved across.
struct ProtectedBody {
    void (*run)(void* body, lua_State* L);
    void* body;
    int nresults;
    std::exception_ptr failure;  // a C++ exception thrown by the body
};
void runProtected(lua_State* L, int nargs, ProtectedBody& body);

template <class Body>
void protect(lua_State* L, int nargs, int nresults, Body&& body) {
    using B = std::remove_reference_t<Body>;
    ProtectedBody call{[](void* b, lua_State* S) { (*static_cast<B*>(b))(S); }, &body, nresults, {}};
    runProtected(L, nargs, call);
}

// luaL_unref in protected mode. When Lua cannot release the entry (out of
// memory) it stays until the interpreter closes; nothing is thrown.
void releaseRegistryEntry(lua_State* L, int ref) noexcept;

// A registry reference shared by every copy of one handle. The entry is
// released (luaL_unref) when the last copy goes, whether the state it was made
// through owns its interpreter or only wraps it: a handle made for each call of
// a native function must not leave an entry behind.
//
// The release goes through the interpreter's main thread, which lives as long
// as the interpreter does; the coroutine or the per-call wrapper the reference
// was made through may be gone by then. A reference made through the wrapper
// state of a native call works through the main thread once that call is over
// (the wrapper lives on the call's stack). A reference knows when its
// interpreter has been closed: dropping it then does nothing, and using it
// throws LuaException.
class LuaRef {
public:
    struct Record;

    LuaRef() noexcept = default;
    LuaRef(const LuaRef& other) noexcept;
    LuaRef(LuaRef&& other) noexcept;
    LuaRef& operator=(const LuaRef& other) noexcept;
    LuaRef& operator=(LuaRef&& other) noexcept;
    ~LuaRef();

    // Pops the value at the top of `lua`'s stack into a new registry entry.
    // When Lua cannot make the entry (out of memory), throws LuaException and
    // leaves the value where it was.
    static LuaRef takeTop(LuaState* lua);

    // Pushes the referenced value onto `lua()`'s stack; returns the new top index.
    int push() const;
    // Pushes the referenced value onto the stack of L, any thread of the same
    // interpreter (the registry is shared by all of them); returns the new
    // top index. A handle of another interpreter throws LuaException.
    int pushOnto(lua_State* L) const;

    LuaState* lua() const noexcept;
    LuaState* state() const;         // lua(); throws LuaException when empty or closed
    lua_State* L() const;            // lua()'s handle; throws LuaException when empty or closed
    int id() const noexcept;         // the luaL_ref number; LUA_NOREF when empty
    long useCount() const noexcept;  // handles sharing the entry; 0 when empty
    bool empty() const noexcept { return record_ == nullptr; }

private:
    void drop() noexcept;
    const Record& live() const;  // throws LuaException when empty or closed

    Record* record_ = nullptr;
};

// Called when the wrapper state of a native call goes: the references made
// through it work through the interpreter's main thread from then on.
void rehomeReferences(NativeCall& call) noexcept;

// Throws the LuaTypeException of LuaState::enforceType when the value at
// index is not of the Lua type (LUA_TTABLE or LUA_TFUNCTION).
void enforceLuaType(LuaState* lua, int luaType, int index);

// What LuaTable and LuaFunc share: a counted registry reference to a value of
// one Lua type.
template <int LuaType>
class RefHandle {
public:
    int push() const { return ref_.push(); }  // pushes the value; returns its (positive) index
    int pushOnto(lua_State* L) const { return ref_.pushOnto(L); }  // onto another thread's stack
    // Checks that the top is of the handle's type, then pops it.
    void pop() const {
        lua_State* L = ref_.L();
        enforceLuaType(ref_.lua(), LuaType, -1);
        lua_settop(L, -2);
    }
    LuaState* lua() const noexcept { return ref_.lua(); }
    // lua(), once checked: throws LuaException when the handle is empty or
    // its interpreter has been closed.
    LuaState* state() const { return ref_.state(); }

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
    LuaState* state() const noexcept { return lua_; }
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
// in protected mode (a metamethod may fail, and a table that grows may run
// out of memory).
void setField(lua_State* L, int table);

// Pushes a copy of the bytes as a Lua string, in protected mode.
void pushText(lua_State* L, const char* data, std::size_t size);

}  // namespace detail
}  // namespace luaglue
