#include "luaglue/table.hpp"

namespace luaglue {

LuaTable LuaTable::makeNew(LuaState* lua, int narr, int nrec) {
    lua_createtable(lua->handle(), narr, nrec);
    return makeRef(lua);
}

int LuaTablePseudo::push() const {
    if (!globals_) return index_;
    lua_State* L = lua_->handle();
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    return lua_gettop(L);
}

void LuaTablePseudo::pop() const {
    if (globals_) lua_->pop(1);
}

}  // namespace luaglue
