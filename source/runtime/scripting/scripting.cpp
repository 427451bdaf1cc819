#include "runtime/scripting/scripting.hpp"

#include <optional>
#include <vector>

#include "bind/lua.hpp"
#include "engine/core/log.hpp"
#include "runtime/state.hpp"

namespace ov::runtime {

using luaglue::LuaException;
using luaglue::LuaState;

namespace {

constexpr const char* bootstrapResource = "bootstrap";

// Protected helpers: Lua may raise a memory error from these calls, which
// must end in a status, never in a jump through native frames.

// Pushes a new thread and its registry reference.
int newThreadProtected(lua_State* L) {
    lua_newthread(L);
    lua_pushvalue(L, -1);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushinteger(L, ref);
    return 2;
}

// Argument 1: a thread whose run ended in an error, the error value at its
// top. Pushes that message followed by the thread's traceback.
int tracebackProtected(lua_State* L) {
    lua_State* co = static_cast<lua_State*>(lua_touserdata(L, 1));
    const char* message = lua_tostring(co, -1);
    if (message == nullptr)
        message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(co, -1));
    luaL_traceback(L, co, message, 0);
    return 1;
}

// The text of the value at index, whatever it holds.
std::string messageAt(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING) {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        return std::string(s, n);
    }
    return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

// Runs a protected helper on L with the given light userdata argument (or
// none); on success its `results` values are on the stack.
void runProtected(lua_State* L, lua_CFunction helper, void* argument, int results) {
    lua_pushcfunction(L, helper);
    int args = 0;
    if (argument != nullptr) {
        lua_pushlightuserdata(L, argument);
        args = 1;
    }
    if (lua_pcall(L, args, results, 0) != LUA_OK) {
        std::string message = messageAt(L, -1);
        lua_pop(L, 1);
        throw LuaException(message);
    }
}

// Room above the interpreter's limit for the traceback of an error, which may
// well be Lua running out of memory: the message and a few dozen lines of
// call stack fit many times over.
constexpr std::size_t tracebackReserve = std::size_t{256} << 10;

// Logs the error of a scene thread that has failed, with its traceback when
// Lua can make one and with the message alone when it cannot, then lets go of
// what the dead thread still holds (its stack keeps every local of the failed
// script, which after a memory error is most of the interpreter's memory).
void logSceneError(RuntimeState& rt, lua_State* co) {
    lua_State* L = rt.luaMain;
    std::string text;
    {
        std::optional<luaglue::LuaMemory::Reserve> room;
        if (rt.luaMemory) room.emplace(*rt.luaMemory, tracebackReserve);
        try {
            runProtected(L, &tracebackProtected, co, 1);
            text = messageAt(L, -1);
            lua_pop(L, 1);
        } catch (const std::exception&) {
            text = messageAt(co, -1) + "\n[Could not produce traceback: not enough memory]";
        }
    }
    ovLog().error("Runtime", text);
    lua_settop(co, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
}

// Resumes the current scene's thread co with its top nargs values. The
// thread is held on the main stack while it runs, so that a scene replaced
// from inside its own run stays alive until the run returns here.
int resumeThread(RuntimeState& rt, lua_State* co, int nargs) {
    lua_State* L = rt.luaMain;
    if (!lua_checkstack(L, 2)) throw LuaException("Lua stack overflow while resuming the scene");
    const int hold = lua_gettop(L) + 1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, rt.sceneRef);
    const int status = lua_resume(co, nullptr, nargs);
    if (status == LUA_OK)
        lua_settop(co, 0);  // whatever a finished scene returned
    else if (status != LUA_YIELD)
        logSceneError(rt, co);
    lua_remove(L, hold);
    return status;
}

// Compiles a script resource on L, leaving the chunk on the stack. The chunk
// is named after the resource, so that its errors read "scenes/intro:3: ...".
// A failure throws LuaException with Lua's message.
void loadChunk(lua_State* L, const std::vector<std::uint8_t>& code, const std::string& resource) {
    const std::string chunkName = "@" + resource;
    const int status = luaL_loadbufferx(L, reinterpret_cast<const char*>(code.data()), code.size(),
                                        chunkName.c_str(), "t");
    if (status != LUA_OK) luaglue::detail::throwErrorAtTop(L);
}

void dropScene(RuntimeState& rt) {
    rt.ovLuaScene.reset();
    if (rt.sceneRef != LUA_NOREF && rt.luaMain != nullptr) luaL_unref(rt.luaMain, LUA_REGISTRYINDEX, rt.sceneRef);
    rt.sceneRef = LUA_NOREF;
}

}  // namespace

bind::LoadResult ovLoadLua() {
    if (bind::isLuaLoaded()) return bind::LoadResult::Loaded;
    return bind::loadLua();
}

void ovLuaInit() {
    switch (ovLoadLua()) {
        case bind::LoadResult::Loaded: break;
        case bind::LoadResult::NotFound: throw LuaException("Lua not found!");
        default: throw LuaException("Invalid Lua version!");
    }
    RuntimeState& rt = ovRuntime();
    dropScene(rt);
    rt.ovLuaState.reset();
    if (rt.luaMain != nullptr) lua_close(rt.luaMain);
    rt.luaMemory = std::make_unique<luaglue::LuaMemory>(rt.seams.luaMemoryLimit);
    rt.luaMain = rt.luaMemory->newState();
    if (rt.luaMain == nullptr) throw LuaException("Could not create the Lua state: out of memory");
    rt.ovLuaState = std::make_unique<LuaState>(rt.luaMain);
    ovRegisterSceneApi(*rt.ovLuaState);
}

void ovLuaStartGame() {
    RuntimeState& rt = ovRuntime();
    LuaState& lua = rt.lua();
    lua_State* L = lua.handle();
    const std::vector<std::uint8_t> code = rt.seams.resource(bootstrapResource);
    const int top = lua_gettop(L);
    const auto run = [&] {
        if (lua_pcall(L, 0, 0, 0) == LUA_OK) return;
        std::string message = messageAt(L, -1);
        lua_settop(L, top);
        throw LuaException(message);
    };
    loadChunk(L, code, bootstrapResource);
    run();
    lua.getGlobal("bootstrap");
    run();
}

std::unique_ptr<LuaState> ovLuaCreateThread(LuaState& state) {
    lua_State* co = lua_newthread(state.handle());
    return std::make_unique<LuaState>(co);
}

void ovLuaYield(LuaState& state, int n) { state.requestYield(n); }

int ovLuaResume(LuaState& state, int n) { return lua_resume(state.handle(), nullptr, n); }

void ovExecuteScene(std::string_view name) {
    RuntimeState& rt = ovRuntime();
    lua_State* L = rt.lua().handle();
    const std::string resource = "scenes/" + std::string(name);
    try {
        loadChunk(L, rt.seams.resource(resource), resource);
    } catch (const std::exception& e) {
        // Whoever started the scene shows the failure (in the end the
        // exception screen); the log keeps it for the author.
        ovLog().error("Runtime", e.what());
        throw;
    }

    // A new thread, referenced from the registry until the next scene, with
    // the chunk as its function.
    try {
        runProtected(L, &newThreadProtected, nullptr, 2);
    } catch (...) {
        lua_pop(L, 1);
        throw;
    }
    lua_State* co = lua_tothread(L, -2);
    const int ref = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 2);
    lua_xmove(L, co, 1);
    dropScene(rt);
    rt.sceneRef = ref;
    rt.ovLuaScene = std::make_unique<LuaState>(co);
    resumeThread(rt, co, 0);
}

void ovSwitchScene(std::string_view name) { ovRuntime().sceneSwitchRequest = std::string(name); }

void ovSceneUpdate() {
    RuntimeState& rt = ovRuntime();
    if (rt.sceneSwitchRequest.empty()) return;
    const std::string name = std::move(rt.sceneSwitchRequest);
    rt.sceneSwitchRequest.clear();
    ovExecuteScene(name);
}

bool ovSceneSuspended() {
    if (!ovRuntimeStarted()) return false;
    RuntimeState& rt = ovRuntime();
    return rt.ovLuaScene && lua_status(rt.ovLuaScene->handle()) == LUA_YIELD;
}

void ovResumeScene(std::optional<int> choice) {
    if (!ovSceneSuspended()) return;
    RuntimeState& rt = ovRuntime();
    lua_State* co = rt.ovLuaScene->handle();
    int n = 0;
    if (choice) {
        if (!lua_checkstack(co, 1)) throw LuaException("Lua stack overflow while resuming the scene");
        lua_pushnumber(co, static_cast<lua_Number>(*choice));
        n = 1;
    }
    resumeThread(rt, co, n);
}

}  // namespace ov::runtime
