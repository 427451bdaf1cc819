#pragma once
// Lua 5.2, loaded at run time from the C build of the library (never the C++
// build, whose errors are C++ exceptions). The headers give the prototypes;
// every function the project calls is a pointer resolved by loadLua, and each
// name is mapped onto its pointer so that calling code, and the API's own
// macros (lua_pop, lua_pcall, lua_tostring, luaL_loadbuffer...), read like the
// plain Lua API.
//
// A translation unit that defines BIND_LUA_IMPLEMENTATION before including this
// header sees the real prototypes without the mapping (bind/lua.cpp, which
// defines the pointers).

extern "C" {
#include <lua.h>
#include <lauxlib.h>
#include <lualib.h>
}

#include <array>
#include <span>
#include <type_traits>

#include "bind/loader.hpp"

// Every Lua function the project calls. lua_getctx exists in Lua 5.2 only: a
// library of another version is reported as unusable before anything is called.
// A new function needs its entry here and its mapping below: an entry
// without a mapping, or a mapping without an entry, fails to compile, and a
// call of a function missing from both fails to link.
#define LUA_FUNCTIONS(X)  \
    X(lua_version)        \
    X(lua_getctx)         \
    X(lua_newstate)       \
    X(lua_close)          \
    X(lua_newthread)      \
    X(lua_atpanic)        \
    X(lua_absindex)       \
    X(lua_gettop)         \
    X(lua_settop)         \
    X(lua_pushvalue)      \
    X(lua_remove)         \
    X(lua_insert)         \
    X(lua_replace)        \
    X(lua_copy)           \
    X(lua_checkstack)     \
    X(lua_xmove)          \
    X(lua_isnumber)       \
    X(lua_isstring)       \
    X(lua_type)           \
    X(lua_typename)       \
    X(lua_tonumberx)      \
    X(lua_tointegerx)     \
    X(lua_toboolean)      \
    X(lua_tolstring)      \
    X(lua_rawlen)         \
    X(lua_tocfunction)    \
    X(lua_touserdata)     \
    X(lua_tothread)       \
    X(lua_topointer)      \
    X(lua_rawequal)       \
    X(lua_compare)        \
    X(lua_pushnil)        \
    X(lua_pushnumber)     \
    X(lua_pushinteger)    \
    X(lua_pushlstring)    \
    X(lua_pushstring)     \
    X(lua_pushfstring)    \
    X(lua_pushcclosure)   \
    X(lua_pushboolean)    \
    X(lua_pushlightuserdata) \
    X(lua_pushthread)     \
    X(lua_getglobal)      \
    X(lua_gettable)       \
    X(lua_getfield)       \
    X(lua_rawget)         \
    X(lua_rawgeti)        \
    X(lua_rawgetp)        \
    X(lua_createtable)    \
    X(lua_newuserdata)    \
    X(lua_getmetatable)   \
    X(lua_setglobal)      \
    X(lua_settable)       \
    X(lua_setfield)       \
    X(lua_rawset)         \
    X(lua_rawseti)        \
    X(lua_rawsetp)        \
    X(lua_setmetatable)   \
    X(lua_callk)          \
    X(lua_pcallk)         \
    X(lua_load)           \
    X(lua_dump)           \
    X(lua_yieldk)         \
    X(lua_resume)         \
    X(lua_status)         \
    X(lua_gc)             \
    X(lua_error)          \
    X(lua_next)           \
    X(lua_concat)         \
    X(lua_len)            \
    X(lua_getstack)       \
    X(lua_getinfo)        \
    X(lua_getupvalue)     \
    X(lua_setupvalue)     \
    X(luaL_checkversion_) \
    X(luaL_getmetafield)  \
    X(luaL_callmeta)      \
    X(luaL_tolstring)     \
    X(luaL_argerror)      \
    X(luaL_checklstring)  \
    X(luaL_optlstring)    \
    X(luaL_checknumber)   \
    X(luaL_optnumber)     \
    X(luaL_checkinteger)  \
    X(luaL_optinteger)    \
    X(luaL_checkstack)    \
    X(luaL_checktype)     \
    X(luaL_checkany)      \
    X(luaL_newmetatable)  \
    X(luaL_setmetatable)  \
    X(luaL_testudata)     \
    X(luaL_checkudata)    \
    X(luaL_where)         \
    X(luaL_error)         \
    X(luaL_ref)           \
    X(luaL_unref)         \
    X(luaL_loadfilex)     \
    X(luaL_loadbufferx)   \
    X(luaL_loadstring)    \
    X(luaL_newstate)      \
    X(luaL_len)           \
    X(luaL_setfuncs)      \
    X(luaL_getsubtable)   \
    X(luaL_traceback)     \
    X(luaL_requiref)      \
    X(luaL_openlibs)      \
    X(luaopen_base)       \
    X(luaopen_coroutine)  \
    X(luaopen_table)      \
    X(luaopen_string)     \
    X(luaopen_bit32)      \
    X(luaopen_math)       \
    X(luaopen_debug)

LUA_FUNCTIONS(BIND_DECLARE)

namespace bind {

// The file names tried by default: the Linux soname, the unversioned name,
// then the names the game's own builds use elsewhere.
inline constexpr std::array<const char*, 4> luaLibraryNames{
    "liblua5.2.so.0", "liblua5.2.so", "liblua.5.2.dylib", "liblua5.2.dylib"};

// Opens the first name of `names` that loads and resolves every function of the
// list. A library that opens but lacks a function, or reports a version other
// than 5.2, is BadLibrary; the pointers are then left as they were (so a
// failed attempt never spoils an earlier successful load).
LoadResult loadLua(std::span<const char* const> names = luaLibraryNames);

// True once loadLua has succeeded in this process.
bool isLuaLoaded();

}  // namespace bind

#ifndef BIND_LUA_IMPLEMENTATION
#define lua_version bind_lua_version
#define lua_getctx bind_lua_getctx
#define lua_newstate bind_lua_newstate
#define lua_close bind_lua_close
#define lua_newthread bind_lua_newthread
#define lua_atpanic bind_lua_atpanic
#define lua_absindex bind_lua_absindex
#define lua_gettop bind_lua_gettop
#define lua_settop bind_lua_settop
#define lua_pushvalue bind_lua_pushvalue
#define lua_remove bind_lua_remove
#define lua_insert bind_lua_insert
#define lua_replace bind_lua_replace
#define lua_copy bind_lua_copy
#define lua_checkstack bind_lua_checkstack
#define lua_xmove bind_lua_xmove
#define lua_isnumber bind_lua_isnumber
#define lua_isstring bind_lua_isstring
#define lua_type bind_lua_type
#define lua_typename bind_lua_typename
#define lua_tonumberx bind_lua_tonumberx
#define lua_tointegerx bind_lua_tointegerx
#define lua_toboolean bind_lua_toboolean
#define lua_tolstring bind_lua_tolstring
#define lua_rawlen bind_lua_rawlen
#define lua_tocfunction bind_lua_tocfunction
#define lua_touserdata bind_lua_touserdata
#define lua_tothread bind_lua_tothread
#define lua_topointer bind_lua_topointer
#define lua_rawequal bind_lua_rawequal
#define lua_compare bind_lua_compare
#define lua_pushnil bind_lua_pushnil
#define lua_pushnumber bind_lua_pushnumber
#define lua_pushinteger bind_lua_pushinteger
#define lua_pushlstring bind_lua_pushlstring
#define lua_pushstring bind_lua_pushstring
#define lua_pushfstring bind_lua_pushfstring
#define lua_pushcclosure bind_lua_pushcclosure
#define lua_pushboolean bind_lua_pushboolean
#define lua_pushlightuserdata bind_lua_pushlightuserdata
#define lua_pushthread bind_lua_pushthread
#define lua_getglobal bind_lua_getglobal
#define lua_gettable bind_lua_gettable
#define lua_getfield bind_lua_getfield
#define lua_rawget bind_lua_rawget
#define lua_rawgeti bind_lua_rawgeti
#define lua_rawgetp bind_lua_rawgetp
#define lua_createtable bind_lua_createtable
#define lua_newuserdata bind_lua_newuserdata
#define lua_getmetatable bind_lua_getmetatable
#define lua_setglobal bind_lua_setglobal
#define lua_settable bind_lua_settable
#define lua_setfield bind_lua_setfield
#define lua_rawset bind_lua_rawset
#define lua_rawseti bind_lua_rawseti
#define lua_rawsetp bind_lua_rawsetp
#define lua_setmetatable bind_lua_setmetatable
#define lua_callk bind_lua_callk
#define lua_pcallk bind_lua_pcallk
#define lua_load bind_lua_load
#define lua_dump bind_lua_dump
#define lua_yieldk bind_lua_yieldk
#define lua_resume bind_lua_resume
#define lua_status bind_lua_status
#define lua_gc bind_lua_gc
#define lua_error bind_lua_error
#define lua_next bind_lua_next
#define lua_concat bind_lua_concat
#define lua_len bind_lua_len
#define lua_getstack bind_lua_getstack
#define lua_getinfo bind_lua_getinfo
#define lua_getupvalue bind_lua_getupvalue
#define lua_setupvalue bind_lua_setupvalue
#define luaL_checkversion_ bind_luaL_checkversion_
#define luaL_getmetafield bind_luaL_getmetafield
#define luaL_callmeta bind_luaL_callmeta
#define luaL_tolstring bind_luaL_tolstring
#define luaL_argerror bind_luaL_argerror
#define luaL_checklstring bind_luaL_checklstring
#define luaL_optlstring bind_luaL_optlstring
#define luaL_checknumber bind_luaL_checknumber
#define luaL_optnumber bind_luaL_optnumber
#define luaL_checkinteger bind_luaL_checkinteger
#define luaL_optinteger bind_luaL_optinteger
#define luaL_checkstack bind_luaL_checkstack
#define luaL_checktype bind_luaL_checktype
#define luaL_checkany bind_luaL_checkany
#define luaL_newmetatable bind_luaL_newmetatable
#define luaL_setmetatable bind_luaL_setmetatable
#define luaL_testudata bind_luaL_testudata
#define luaL_checkudata bind_luaL_checkudata
#define luaL_where bind_luaL_where
#define luaL_error bind_luaL_error
#define luaL_ref bind_luaL_ref
#define luaL_unref bind_luaL_unref
#define luaL_loadfilex bind_luaL_loadfilex
#define luaL_loadbufferx bind_luaL_loadbufferx
#define luaL_loadstring bind_luaL_loadstring
#define luaL_newstate bind_luaL_newstate
#define luaL_len bind_luaL_len
#define luaL_setfuncs bind_luaL_setfuncs
#define luaL_getsubtable bind_luaL_getsubtable
#define luaL_traceback bind_luaL_traceback
#define luaL_requiref bind_luaL_requiref
#define luaL_openlibs bind_luaL_openlibs
#define luaopen_base bind_luaopen_base
#define luaopen_coroutine bind_luaopen_coroutine
#define luaopen_table bind_luaopen_table
#define luaopen_string bind_luaopen_string
#define luaopen_bit32 bind_luaopen_bit32
#define luaopen_math bind_luaopen_math
#define luaopen_debug bind_luaopen_debug

// A function of the list without its mapping above would call the unresolved
// prototype: fail the build instead. With the mapping, each name stands for a
// pointer.
#define BIND_LUA_CHECK_MAPPED(fn) \
    static_assert(std::is_pointer_v<decltype(fn)>, #fn " is not mapped onto its pointer");
LUA_FUNCTIONS(BIND_LUA_CHECK_MAPPED)
#undef BIND_LUA_CHECK_MAPPED
#endif
