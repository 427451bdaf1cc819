#include "luaglue/function_.hpp"

#include <string>

namespace luaglue {

LuaFunc LuaFunc::makeNew(LuaState* lua, lua_CFunction function) {
    lua_pushcclosure(lua->handle(), function, 0);
    return makeRef(lua);
}

namespace detail {

namespace {

// Leaves `message` followed by the traceback from the native function's Lua
// caller at the top, ready to be raised. Whatever goes wrong on the way is
// appended to the message instead; nothing leaves this function.
int errorWithTraceback(lua_State* L, const std::string& message) noexcept {
    try {
        pushText(L, message.data(), message.size());
        LuaState lua(L);
        lua.traceback(2);  // level 1 is the trampoline itself
        const int t = lua_type(L, -1);
        if (t == LUA_TNIL) {
            lua_pop(L, 1);
            lua_pushstring(L, "");
        } else if (t != LUA_TSTRING) {
            throw bind::Exception("assumeWontThrow failed: Expression did throw");
        }
        return raiseCode;
    } catch (const std::exception& failure) {
        try {
            const std::string text = message + "\n[WARN] Traceback code failed: " + failure.what();
            pushText(L, text.data(), text.size());
            return raiseCode;
        } catch (...) {
            return memoryCode;
        }
    } catch (...) {
        return memoryCode;
    }
}

}  // namespace

void throwArgumentCount(int expected, int given) {
    throw LuaArgumentException("Expected exactly " + std::to_string(expected) + " args, but was given " +
                               std::to_string(given) + ".");
}

int settleRequest(lua_State* L, NativeCall& call) noexcept {
    switch (call.request) {
        case NativeCall::Request::none: return 0;
        case NativeCall::Request::yield: {
            const int available = lua_gettop(L);
            if (call.yieldCount > available) {
                return errorWithTraceback(L, "Cannot yield " + std::to_string(call.yieldCount) +
                                                 " values: the stack holds " + std::to_string(available));
            }
            return yieldCode(call.yieldCount);
        }
        case NativeCall::Request::raise:
            if (call.errorRef == LUA_NOREF) return memoryCode;
            lua_rawgeti(L, LUA_REGISTRYINDEX, call.errorRef);
            releaseRegistryEntry(L, call.errorRef);
            call.errorRef = LUA_NOREF;
            return raiseCode;
    }
    return 0;
}

int errorFromException(lua_State* L, NativeCall& call) noexcept {
    // An error asked for with LuaState::error wins over whatever was thrown
    // after it (its token included).
    if (call.request == NativeCall::Request::raise) return settleRequest(L, call);
    std::string message;
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
            message = "Unknown native exception";
        }
    } catch (...) {
        // Copying the message failed (out of memory): raise what Lua can hold.
    }
    return errorWithTraceback(L, message);
}

}  // namespace detail
}  // namespace luaglue
