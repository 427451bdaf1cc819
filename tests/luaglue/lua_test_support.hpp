#pragma once
// Shared by the luaglue suites: loading Lua, a bare interpreter as the
// runtime opens it (no standard library), and a count of live registry
// references.

#include <gtest/gtest.h>

#include <string>

#include "bind/lua.hpp"
#include "luaglue/state.hpp"

namespace luaglue::test {

inline void requireLua() {
    if (!bind::isLuaLoaded()) {
        ASSERT_EQ(bind::loadLua(), bind::LoadResult::Loaded);
    }
}

// Registry entries made by luaL_ref: integer keys above LUA_RIDX_LAST whose
// value is not a number (freed slots hold the next free index).
inline int liveRefs(lua_State* L) {
    int live = 0;
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TNUMBER && lua_tonumber(L, -2) > LUA_RIDX_LAST && lua_type(L, -1) != LUA_TNUMBER)
            ++live;
        lua_pop(L, 1);
    }
    return live;
}

// A fixture with two interpreters: `bare`, created with luaL_newstate and no
// library, held by the wrapper `lua`, and `full`, an owning state with every
// standard library.
class LuaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        requireLua();
        raw_ = luaL_newstate();
        ASSERT_NE(raw_, nullptr);
        lua = LuaState(raw_);
        full = LuaState(nullptr);
    }
    void TearDown() override {
        lua = LuaState();
        full = LuaState();
        if (raw_ != nullptr) lua_close(raw_);
    }

    // Runs code in `state` and returns the LuaException text ("" when it ran).
    static std::string errorOf(LuaState& state, const std::string& code) {
        try {
            state.doString(code);
        } catch (const LuaException& e) {
            return e.message();
        }
        return "";
    }

    lua_State* raw_ = nullptr;
    LuaState lua;
    LuaState full;
};

inline constexpr const char* noDebug = "\n[Could not produce traceback: `debug` does not exist in _G table]";

}  // namespace luaglue::test
