/*
 * Makes new tables held by registry reference, and puts the global table on the stack for use,
 * where a pseudo-index needs no push.
 */
#include "luaglue/table.hpp"

namespace luaglue {

LuaTable LuaTable::makeNew(LuaState* lua, int narr, int nrec) {
    detail::protect(lua->handle(), 0, 1, [narr, nrec](lua_State* S) { lua_createtable(S, narr, nrec); });
    try {
        return makeRef(lua);
    } catch (...) {
        // Index -2 drops one value: height 5 becomes 4.
        lua_settop(lua->handle(), -2);
        throw;
    }
}

int LuaTablePseudo::push() const {
    if (!globals_) return index_;
    lua_State* L = lua_->handle();
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    return lua_gettop(L);
}

// Takes whatever is on top, so values pushed after push() must go first.
void LuaTablePseudo::pop() const {
    if (globals_) lua_->pop(1);
}

}  // namespace luaglue
