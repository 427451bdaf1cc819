#pragma once
// Native handles on Lua tables.
//
//   LuaTable        a counted registry reference: survives any stack change.
//   LuaTableWeak    a stack slot: valid while the slot holds the same table.
//   LuaTablePseudo  a pseudo-index (registry, upvalue), or the state's global
//                   table, which Lua 5.2 reaches through the registry.
//
// All three offer the same table operations (set, get, tryGet, length,
// setMetatable). Every handle points at the LuaState it was made through;
// that LuaState must stay where it is while the handle is used (a LuaTable
// made through a native call's wrapper state moves to the main thread when
// the call ends). A held table passed to an operation of another handle or
// state (a metatable, an environment) is pushed onto the stack of the one
// that uses it, any thread of the same interpreter.
//
// The header ends by including luaglue/state.hpp, so that including either
// one gives the whole layer.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "bind/lua.hpp"
#include "luaglue/reference.hpp"

namespace luaglue {

class LuaTable;
class LuaTableWeak;
class LuaFuncWeak;
class LuaValue;

namespace detail {

// A weak handle with its index made absolute, so that it keeps naming the
// same slot while values are pushed; any other value is passed through.
template <class T>
decltype(auto) pinSlot(lua_State* L, const T& value) {
    if constexpr (std::is_same_v<T, LuaTableWeak> || std::is_same_v<T, LuaFuncWeak>) {
        return T(value.lua(), lua_absindex(L, value.index()));
    } else if constexpr (std::is_same_v<T, LuaValue>) {
        if (value.kind() == T::Kind::tableWeak) return T(pinSlot(L, value.template as<LuaTableWeak>()));
        if (value.kind() == T::Kind::funcWeak) return T(pinSlot(L, value.template as<LuaFuncWeak>()));
        return T(value);
    } else {
        return (value);
    }
}

}  // namespace detail

// The table operations, shared by the three handles. Each operation pushes the
// table (Derived::push() returns its stack index), works on it, and puts the
// stack back to the height it had before, also when it throws.
template <class Derived>
class LuaTableOps {
public:
    // table[key] = value; the value may be anything LuaState::push accepts,
    // a native function pointer included (stored as a closure that runs the
    // function through the trampoline).
    template <class K, class V>
    void set(const K& key, const V& value) const {
        auto* lua = self().state();
        lua_State* L = lua->handle();
        detail::StackTop keep(L);
        // A weak key or value names its slot relative to the top as it is
        // now, before anything is pushed.
        const auto& k = detail::pinSlot(L, key);
        const auto& v = detail::pinSlot(L, value);
        const int t = lua_absindex(L, self().push());
        lua->push(k);
        lua->push(v);
        detail::setField(L, t);
    }

    // table[key] read as V (the conversions of LuaState::get).
    template <class V, class K>
    V get(const K& key) const {
        lua_State* L = self().state()->handle();
        detail::StackTop keep(L);
        fetch(key);
        return self().state()->template get<V>(-1);
    }

    // table[key] when it is exactly of V's kind (LuaState::isType); otherwise
    // `found` is false and an empty V comes back. The stack is unchanged.
    template <class V, class K>
    V tryGet(const K& key, bool& found) const {
        lua_State* L = self().state()->handle();
        detail::StackTop keep(L);
        fetch(key);
        found = self().state()->template isType<V>(-1);
        if (!found) return V{};
        return self().state()->template get<V>(-1);
    }

    // The raw length (the border of the sequence; __len is not consulted).
    std::uint64_t length() const {
        lua_State* L = self().state()->handle();
        detail::StackTop keep(L);
        return lua_rawlen(L, self().push());
    }

    void setMetatable(const LuaTable& meta) const;

    // table[key] = value, written as an assignment.
    template <class K>
    class Slot {
    public:
        Slot(const Derived& table, const K& key) : table_(table), key_(key) {}
        template <class V>
        const Slot& operator=(const V& value) const {
            table_.set(key_, value);
            return *this;
        }

    private:
        const Derived& table_;
        const K& key_;
    };
    template <class K>
    Slot<K> operator[](const K& key) const {
        return Slot<K>(self(), key);
    }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }

    // Pushes table[key] (and possibly the table below it); the caller's
    // StackTop takes both away again.
    template <class K>
    void fetch(const K& key) const {
        auto* lua = self().state();
        lua_State* L = lua->handle();
        const auto& k = detail::pinSlot(L, key);
        const int t = lua_absindex(L, self().push());
        lua->push(k);
        detail::getField(L, t);
    }
};

// A table held by a registry reference. Copies share the reference; the
// registry entry is released when the last copy goes. A default-constructed
// LuaTable refers to nothing: it may be copied and dropped, nothing else.
class LuaTable : public LuaTableOps<LuaTable>, public detail::RefHandle<LUA_TTABLE> {
public:
    LuaTable() noexcept = default;

    // lua_createtable(narr, nrec), then makeRef.
    static LuaTable makeNew(LuaState* lua, int narr = 0, int nrec = 0);
    // Takes the table at the top of the stack and pops it. A value that is not
    // a table throws LuaTypeException and stays on the stack.
    static LuaTable makeRef(LuaState* lua) { return LuaTable(takeTop(lua)); }

private:
    explicit LuaTable(detail::LuaRef ref) noexcept : RefHandle(std::move(ref)) {}
};

// A table in a stack slot; it owns nothing. The constructor throws
// LuaTypeException when the slot does not hold a table. A negative index
// keeps naming the same slot during the table operations.
class LuaTableWeak : public LuaTableOps<LuaTableWeak>, public detail::SlotHandle<LUA_TTABLE> {
public:
    using SlotHandle::SlotHandle;
};

// A table at a pseudo-index, which does not move when values are pushed, or
// the global table of a state (LuaState::globalTable()).
class LuaTablePseudo : public LuaTableOps<LuaTablePseudo> {
public:
    LuaTablePseudo(LuaState* lua, int index) noexcept : lua_(lua), index_(index) {}
    static LuaTablePseudo globalsOf(LuaState* lua) noexcept {
        LuaTablePseudo g(lua, 0);
        g.globals_ = true;
        return g;
    }

    int push() const;  // the index; for the global table, pushes it first
    void pop() const;  // pops the global table; nothing for a pseudo-index
    LuaState* lua() const noexcept { return lua_; }
    LuaState* state() const noexcept { return lua_; }
    int index() const noexcept { return index_; }
    bool isGlobals() const noexcept { return globals_; }

private:
    LuaState* lua_;
    int index_;
    bool globals_ = false;
};

template <class Derived>
void LuaTableOps<Derived>::setMetatable(const LuaTable& meta) const {
    lua_State* L = self().state()->handle();
    detail::StackTop keep(L);
    const int t = lua_absindex(L, self().push());
    meta.pushOnto(L);  // onto this table's stack, whichever thread meta was made on
    lua_setmetatable(L, t);
}

}  // namespace luaglue

#include "luaglue/state.hpp"
