#include "luaglue/reference.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "luaglue/state.hpp"

namespace luaglue::detail {

namespace {

// Whether an interpreter is still open, shared by every reference made in it
// and counted by them alone. A full userdata in the interpreter's registry
// points at the record while one exists; its __gc, which lua_close runs,
// marks the interpreter closed. The record goes with its last reference (or
// with that __gc, when no reference is left): lua_close runs no __gc of a
// userdata made while it runs finalisers, so a record made by a finaliser
// then must not wait for one.
struct Interpreter {
    bool open = true;
    long users = 0;
    Interpreter** slot = nullptr;  // in the userdata, while the interpreter is open
};

void releaseInterpreter(Interpreter* interpreter) noexcept {
    if (--interpreter->users > 0) return;
    // Open: the userdata is still alive (the registry holds it), and the
    // next reference makes a new record.
    if (interpreter->open && interpreter->slot != nullptr) *interpreter->slot = nullptr;
    delete interpreter;
}

char interpreterKey;  // its address is the registry key of the userdata

int closeInterpreter(lua_State* L) {
    auto** slot = static_cast<Interpreter**>(lua_touserdata(L, 1));
    if (slot != nullptr && *slot != nullptr) {
        Interpreter* interpreter = *slot;
        *slot = nullptr;
        interpreter->open = false;
        interpreter->slot = nullptr;
        if (interpreter->users == 0) delete interpreter;
    }
    return 0;
}

// Inside a protected body: the interpreter's record, made when none exists.
// The userdata is complete and registered before the record is allocated, so
// a Lua failure on the way leaks nothing.
Interpreter* interpreterOf(lua_State* L) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &interpreterKey);
    auto** slot = static_cast<Interpreter**>(lua_touserdata(L, -1));
    if (slot == nullptr) {
        lua_settop(L, -2);
        slot = static_cast<Interpreter**>(lua_newuserdata(L, sizeof(Interpreter*)));
        *slot = nullptr;
        lua_createtable(L, 0, 1);
        lua_pushcclosure(L, &closeInterpreter, 0);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &interpreterKey);
    }
    if (*slot == nullptr) {
        *slot = new (std::nothrow) Interpreter;
        if (*slot != nullptr) (*slot)->slot = slot;
    }
    lua_settop(L, -2);
    if (*slot == nullptr) throw std::bad_alloc();
    return *slot;
}

lua_State* mainThreadOf(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(L, -1);
    lua_settop(L, -2);
    return main;
}

int protectedStep(lua_State* L) {
    auto* body = static_cast<ProtectedBody*>(lua_touserdata(L, 1));
    lua_remove(L, 1);
    try {
        body->run(body->body, L);
    } catch (...) {
        body->failure = std::current_exception();
        lua_settop(L, 0);
    }
    return std::min(body->nresults, lua_gettop(L));
}

}  // namespace

struct LuaRef::Record {
    Interpreter* interpreter;
    lua_State* main;  // outlives every coroutine and per-call wrapper
    LuaState* lua;    // the state it was made through, or home
    int ref;
    long count = 1;
    // While the native call whose wrapper state `lua` is runs: that call and
    // this record's neighbours in the call's list.
    NativeCall* call = nullptr;
    Record* previous = nullptr;
    Record* next = nullptr;
    std::optional<LuaState> home;  // a wrapper of the main thread, once that call is over

    void unlink() noexcept {
        if (call == nullptr) return;
        if (previous != nullptr)
            previous->next = next;
        else
            call->made = next;
        if (next != nullptr) next->previous = previous;
        call = nullptr;
        previous = next = nullptr;
    }
};

void runProtected(lua_State* L, int nargs, ProtectedBody& body) {
    // A suspended or dead coroutine cannot run calls: use the main thread.
    lua_State* runner = lua_status(L) == LUA_OK ? L : mainThreadOf(L);
    const int room = nargs + 2 + body.nresults;
    if (lua_checkstack(runner, room) == 0 || lua_checkstack(L, body.nresults) == 0) {
        lua_settop(L, -nargs - 1);
        throw LuaException("Lua stack overflow");
    }
    if (runner != L) lua_xmove(L, runner, nargs);
    lua_pushcclosure(runner, &protectedStep, 0);  // a light C function: allocates nothing
    lua_insert(runner, -nargs - 1);
    lua_pushlightuserdata(runner, &body);
    lua_insert(runner, -nargs - 1);
    if (lua_pcallk(runner, nargs + 1, body.nresults, 0, 0, nullptr) != LUA_OK) {
        if (runner != L) {
            std::string text = lua_type(runner, -1) == LUA_TSTRING ? readText(runner, -1) : "Lua error";
            lua_settop(runner, -2);
            throw LuaException(std::move(text));
        }
        throwErrorAtTop(L);
    }
    if (body.failure) {
        lua_settop(runner, -body.nresults - 1);
        std::rethrow_exception(body.failure);
    }
    if (runner != L) lua_xmove(runner, L, body.nresults);
}

void releaseRegistryEntry(lua_State* L, int ref) noexcept {
    if (ref == LUA_NOREF || ref == LUA_REFNIL) return;
    try {
        protect(L, 0, 0, [ref](lua_State* S) { luaL_unref(S, LUA_REGISTRYINDEX, ref); });
    } catch (...) {
        // Out of memory: the entry stays until the interpreter closes.
    }
}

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
    Record* record = record_;
    record_ = nullptr;
    if (record == nullptr || --record->count > 0) return;
    if (record->interpreter->open) releaseRegistryEntry(record->main, record->ref);
    record->unlink();
    releaseInterpreter(record->interpreter);
    delete record;
}

LuaRef LuaRef::takeTop(LuaState* lua) {
    lua_State* L = lua->handle();
    auto record = std::make_unique<Record>();
    record->main = lua->mainThread();
    struct {
        Interpreter* interpreter = nullptr;
        int ref = LUA_NOREF;
    } made;
    if (lua_checkstack(L, 1) == 0) throw LuaException("Lua stack overflow");
    lua_pushvalue(L, -1);  // the copy goes into the registry; the value stays if that fails
    protect(L, 1, 0, [&made](lua_State* S) {
        made.interpreter = interpreterOf(S);
        made.ref = luaL_ref(S, LUA_REGISTRYINDEX);
    });
    lua_settop(L, -2);
    record->interpreter = made.interpreter;
    ++made.interpreter->users;
    record->ref = made.ref;
    record->lua = lua;
    if (NativeCall* call = lua->nativeCall()) {
        record->call = call;
        record->next = call->made;
        if (call->made != nullptr) call->made->previous = record.get();
        call->made = record.get();
    }
    LuaRef result;
    result.record_ = record.release();
    return result;
}

void rehomeReferences(NativeCall& call) noexcept {
    while (LuaRef::Record* record = call.made) {
        record->unlink();
        record->home.emplace(record->main);
        record->lua = &*record->home;
    }
}

const LuaRef::Record& LuaRef::live() const {
    if (record_ == nullptr) throw LuaException("The table or function handle refers to nothing");
    if (!record_->interpreter->open)
        throw LuaException("The table or function handle's Lua interpreter has been closed");
    return *record_;
}

LuaState* LuaRef::state() const { return live().lua; }
lua_State* LuaRef::L() const { return live().lua->handle(); }

int LuaRef::push() const { return pushOnto(L()); }

int LuaRef::pushOnto(lua_State* L) const {
    const Record& record = live();
    if (L != record.lua->handle() && L != record.main && mainThreadOf(L) != record.main)
        throw LuaException("The table or function handle belongs to another Lua interpreter");
    lua_rawgeti(L, LUA_REGISTRYINDEX, record.ref);
    return lua_gettop(L);
}

void enforceLuaType(LuaState* lua, int luaType, int index) {
    lua->enforceType(luaType == LUA_TTABLE ? LuaValueKind::table : LuaValueKind::func, index);
}

LuaState* LuaRef::lua() const noexcept { return record_ != nullptr ? record_->lua : nullptr; }
int LuaRef::id() const noexcept { return record_ != nullptr ? record_->ref : LUA_NOREF; }
long LuaRef::useCount() const noexcept { return record_ != nullptr ? record_->count : 0; }

namespace {

bool hasMetatable(lua_State* L, int table) {
    if (lua_getmetatable(L, table) == 0) return false;
    lua_settop(L, -2);
    return true;
}

}  // namespace

void getField(lua_State* L, int table) {
    if (!hasMetatable(L, table)) {
        lua_gettable(L, table);  // a raw lookup: allocates nothing, cannot fail
        return;
    }
    lua_pushvalue(L, table);
    lua_insert(L, -2);
    protect(L, 2, 1, [](lua_State* S) { lua_gettable(S, 1); });
}

void setField(lua_State* L, int table) {
    lua_pushvalue(L, table);
    lua_insert(L, -3);
    protect(L, 3, 0, [](lua_State* S) { lua_settable(S, 1); });
}

void pushText(lua_State* L, const char* data, std::size_t size) {
    protect(L, 0, 1, [data, size](lua_State* S) { lua_pushlstring(S, data, size); });
}

}  // namespace luaglue::detail
