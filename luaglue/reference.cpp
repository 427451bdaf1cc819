#include "luaglue/reference.hpp"

#include "luaglue/state.hpp"

namespace luaglue::detail {

struct LuaRef::Record {
    LuaState* lua;
    lua_State* main;  // outlives every coroutine and per-call wrapper
    int ref;
    long count;
};

LuaRef::LuaRef(const LuaRef& other) noexcept : record_(other.record_) {
    if (record_ != nullptr) ++record_->count;
}

LuaRef::LuaRef(LuaRef&& other) noexcept : record_(other.record_) { other.record_ = nullptr; }

LuaRef& LuaRef::operator=(const LuaRef& other) noexcept {
    // Take the new record before dropping the old one: assigning a handle to
    // itself (or to a copy of itself) must not release the entry.
    Record* incoming = other.record_;
    if (incoming != nullptr) ++incoming->count;
    drop();
    record_ = incoming;
    return *this;
}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
    if (this != &other) {
        drop();
        record_ = other.record_;
        other.record_ = nullptr;
    }
    return *this;
}

LuaRef::~LuaRef() { drop(); }

void LuaRef::drop() noexcept {
    if (record_ == nullptr) return;
    if (--record_->count == 0) {
        // luaL_unref pushes one value; the main thread may be deep inside a
        // resume, so make sure it has room (lua_checkstack never raises).
        if (lua_checkstack(record_->main, 2) != 0) luaL_unref(record_->main, LUA_REGISTRYINDEX, record_->ref);
        delete record_;
    }
    record_ = nullptr;
}

LuaRef LuaRef::takeTop(LuaState* lua) {
    auto* record = new Record{lua, lua->mainThread(), LUA_NOREF, 1};
    record->ref = luaL_ref(lua->handle(), LUA_REGISTRYINDEX);
    LuaRef result;
    result.record_ = record;
    return result;
}

lua_State* LuaRef::L() const {
    if (record_ == nullptr) throw LuaException("The table or function handle refers to nothing");
    return record_->lua->handle();
}

int LuaRef::push() const {
    lua_State* state = L();
    lua_rawgeti(state, LUA_REGISTRYINDEX, record_->ref);
    return lua_gettop(state);
}

void enforceLuaType(LuaState* lua, int luaType, int index) {
    lua->enforceType(luaType == LUA_TTABLE ? LuaValueKind::table : LuaValueKind::func, index);
}

LuaState* LuaRef::lua() const noexcept { return record_ != nullptr ? record_->lua : nullptr; }
int LuaRef::id() const noexcept { return record_ != nullptr ? record_->ref : LUA_NOREF; }
long LuaRef::useCount() const noexcept { return record_ != nullptr ? record_->count : 0; }

namespace {

int protectedGet(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

int protectedSet(lua_State* L) {
    lua_settable(L, 1);
    return 0;
}

bool hasMetatable(lua_State* L, int table) {
    if (lua_getmetatable(L, table) == 0) return false;
    lua_pop(L, 1);
    return true;
}

// Moves the `n` values at the top above a protected-call frame of `step` and
// the table: [values] -> [step, table, values].
void frameCall(lua_State* L, lua_CFunction step, int table, int n) {
    lua_pushcclosure(L, step, 0);
    lua_insert(L, -n - 1);
    lua_pushvalue(L, table);
    lua_insert(L, -n - 1);
}

}  // namespace

void getField(lua_State* L, int table) {
    if (!hasMetatable(L, table)) {
        lua_gettable(L, table);
        return;
    }
    frameCall(L, &protectedGet, table, 1);
    if (lua_pcallk(L, 2, 1, 0, 0, nullptr) != LUA_OK) throwErrorAtTop(L);
}

void setField(lua_State* L, int table) {
    if (lua_type(L, -2) == LUA_TSTRING && !hasMetatable(L, table)) {
        lua_settable(L, table);
        return;
    }
    frameCall(L, &protectedSet, table, 2);
    if (lua_pcallk(L, 3, 0, 0, 0, nullptr) != LUA_OK) throwErrorAtTop(L);
}

}  // namespace luaglue::detail
