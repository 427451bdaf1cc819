#pragma once
// Lua functions held from native code, and native functions made callable
// from Lua.
//
// A native function F with typed parameters becomes a lua_CFunction through a
// trampoline of three layers:
//
//   luaCWrapperSmart       the lua_CFunction that Lua calls;
//   luaCWrapperBasic       runs the call in a scope of its own and is the only
//                          place where a Lua error is raised or a yield made;
//   luaCWrapperSmartImpl   checks the argument count, converts the arguments,
//                          calls F and pushes its result.
//
// A trampoline finds F either directly (LuaFuncWrapperType::direct: one
// trampoline per named function, no upvalue) or through upvalue 1 of the
// closure (LuaFuncWrapperType::upvalue: one trampoline per function type;
// LuaState::push of a function pointer makes such a closure).
//
// The error and yield protocol. Lua's errors and yields are non-local exits
// (longjmp in the C build of Lua 5.2): they must never cross a native frame in
// which an object with a destructor is alive, and no C++ exception may reach
// Lua. So F never raises or yields itself:
//   - F reports a failure by throwing. The trampoline catches everything,
//     closes the call's scope (the arguments, the wrapper state, every native
//     object of the call are destroyed), and raises a Lua error whose text is
//     the exception's message followed by Lua's traceback, or by
//     "\n[Could not produce traceback: `debug` does not exist in _G table]" in
//     a state without the debug library.
//   - F asks to yield by calling lua->requestYield(n) on the LuaState it was
//     given and then returning normally. Once the call's scope is closed the
//     trampoline yields the top n values of the stack (F's own result, if it
//     has one, has been pushed by then and is the topmost). When the coroutine
//     is resumed, the values passed to lua_resume are what the Lua call
//     returns. Outside a coroutine the yield is Lua's error "attempt to yield
//     from outside a coroutine".
//   - lua->error(text) inside F records the error and throws a token that the
//     trampoline turns into a Lua error of exactly that text, positioned as
//     luaL_error positions it. The request stands even if F swallows the token.
//   - Lua running out of memory in the call's scope never leaves by Lua's
//     exit either: every allocating API call the layer makes there (taking a
//     reference, pushing a text or a closure, a table set, the error text)
//     runs in protected mode and throws LuaException, which ends the call
//     like any other exception. When even the error text cannot be made, the
//     trampoline raises Lua's own "not enough memory" once the scope is closed.
//   - A LuaTable or LuaFunc made through the call's wrapper state (an
//     argument, or a table F makes) may be kept past the call: once the call
//     is over it works through the interpreter's main thread.
//
// Parameters, after an optional leading LuaState* (the wrapper state of the
// calling thread, a coroutine's own when called from one; not a Lua
// argument): int, float, double, std::uint64_t, bool, std::string (nil reads
// as the empty text), std::string_view, std::vector<std::string> (a sequence;
// nil reads as empty), LuaTable, LuaFunc, LuaValue. A call must pass exactly
// as many arguments as there are such parameters. The result, if any, is
// pushed with LuaState::push.
//
//   void think(LuaState* lua, std::string text) {
//       dialogue.show(text);
//       lua->requestYield();  // the scene waits for the player
//   }
//   ...
//   lua.globalTable().set("think", &think);

#include <cstddef>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bind/lua.hpp"
#include "luaglue/reference.hpp"

namespace luaglue {

// A function held by a registry reference; the same design as LuaTable.
class LuaFunc : public detail::RefHandle<LUA_TFUNCTION> {
public:
    LuaFunc() noexcept = default;

    // lua_pushcfunction, then makeRef.
    static LuaFunc makeNew(LuaState* lua, lua_CFunction function);
    // Takes the function at the top of the stack and pops it. A value that is
    // not a function throws LuaTypeException and stays on the stack.
    static LuaFunc makeRef(LuaState* lua) { return LuaFunc(takeTop(lua)); }

private:
    explicit LuaFunc(detail::LuaRef ref) noexcept : RefHandle(std::move(ref)) {}
};

// A function in a stack slot; it owns nothing. The constructor throws
// LuaTypeException when the slot does not hold a function.
class LuaFuncWeak : public detail::SlotHandle<LUA_TFUNCTION> {
public:
    using SlotHandle::SlotHandle;
};

enum class LuaFuncWrapperType {
    direct = 0,   // the trampoline calls one named function
    upvalue = 2,  // the function's address is upvalue 1 of the closure
};

template <class FnPtr, LuaFuncWrapperType Mode, FnPtr Fn = nullptr>
int luaCWrapperSmart(lua_State* L);

}  // namespace luaglue

#include "luaglue/state.hpp"

namespace luaglue {

class LuaValue;

// The values of a variadic native function.
using LuaVariadic = std::vector<LuaValue>;

namespace detail {

template <class FnPtr>
struct NativeSignature;
template <class R, class... A>
struct NativeSignature<R (*)(A...)> {
    using Result = R;
    using Params = std::tuple<A...>;
};
template <class R, class... A>
struct NativeSignature<R (*)(A...) noexcept> : NativeSignature<R (*)(A...)> {};

// The Lua parameters of a native parameter list: a leading LuaState pointer
// receives the call's wrapper state and is not a Lua argument.
template <class Params>
struct LuaParams;
template <class... A>
struct LuaParams<std::tuple<A...>> {
    static constexpr bool takesState = false;
    using Values = std::tuple<std::decay_t<A>...>;
};
template <class... A>
struct LuaParams<std::tuple<LuaState*, A...>> {
    static constexpr bool takesState = true;
    using Values = std::tuple<std::decay_t<A>...>;
};

[[noreturn]] void throwArgumentCount(int expected, int given);

// Argument k is at stack index k; the braced list converts argument 1 first.
template <class... T, std::size_t... I>
std::tuple<T...> convertArguments(LuaState* lua, std::tuple<T...>*, std::index_sequence<I...>) {
    return std::tuple<T...>{lua->get<T>(static_cast<int>(I) + 1)...};
}

// What a call asked for besides returning (recorded by requestYield and
// error), and where the trampoline keeps it. Lives in the call's inner scope;
// trivially destructible, so that the common call costs nothing for it.
struct NativeCall {
    enum class Request { none, yield, raise };
    Request request = Request::none;
    int yieldCount = 0;
    int errorRef = LUA_NOREF;  // raise: the error value, kept in the registry (none: out of memory)
    detail::LuaRef::Record* made = nullptr;  // references made through the call's wrapper state
};
static_assert(std::is_trivially_destructible_v<NativeCall>);

// Thrown by LuaState::error inside a native call; deliberately not a
// std::exception, so that a native's catch of std::exception lets it pass.
struct RaiseToken {};

// Results of the inner scope: a count of results to return, raiseCode (the
// error value is at the top), memoryCode (Lua ran out of memory even for the
// error value: the trampoline raises Lua's memory error), or a yield of n
// values encoded as -2 - n.
inline constexpr int raiseCode = -1;
inline constexpr int memoryCode = std::numeric_limits<int>::min();
constexpr int yieldCode(int n) { return -2 - n; }
constexpr int yieldCountOf(int code) { return -2 - code; }

// Settles a recorded request once the native function has returned.
int settleRequest(lua_State* L, NativeCall& call) noexcept;
// Turns the exception being handled into the error value at the top.
int errorFromException(lua_State* L, NativeCall& call) noexcept;

template <int (*Impl)(LuaState*)>
int runNativeCall(lua_State* L) noexcept {
    NativeCall call;
    try {
        LuaState lua(L, call);
        const int results = Impl(&lua);
        if (call.request == NativeCall::Request::none) [[likely]]
            return results;
        return settleRequest(L, call);
    } catch (...) {
        return errorFromException(L, call);
    }
}

}  // namespace detail

// Checks the arguments, converts them, calls the native function and pushes
// its result; returns the number of results pushed (0 or 1). Throws on a wrong
// argument count or kind. Inlined into its trampoline: this is the hot path of
// every call from Lua.
template <class FnPtr, LuaFuncWrapperType Mode, FnPtr Fn = nullptr>
[[gnu::always_inline]] inline int luaCWrapperSmartImpl(LuaState* lua) {
    using Signature = detail::NativeSignature<FnPtr>;
    using Params = detail::LuaParams<typename Signature::Params>;
    using Values = typename Params::Values;
    constexpr int expected = static_cast<int>(std::tuple_size_v<Values>);

    lua_State* L = lua->handle();
    const int given = lua_gettop(L);
    if (given != expected) [[unlikely]]
        detail::throwArgumentCount(expected, given);
    Values values = detail::convertArguments(lua, static_cast<Values*>(nullptr),
                                             std::make_index_sequence<expected>{});

    FnPtr function;
    if constexpr (Mode == LuaFuncWrapperType::direct) {
        // No check of Fn against null here: the address of an inline function
        // (an in-class static member function included) is not a constant
        // expression to g++ under -fsanitize=undefined. luaFunction<F> is the
        // only maker of direct trampolines and always names its function.
        function = Fn;
    } else {
        function = reinterpret_cast<FnPtr>(lua_touserdata(L, lua_upvalueindex(1)));
    }

    auto invoke = [&]() -> decltype(auto) {
        if constexpr (Params::takesState)
            return std::apply([&](auto&&... a) -> decltype(auto) { return function(lua, std::move(a)...); },
                              values);
        else
            return std::apply([&](auto&&... a) -> decltype(auto) { return function(std::move(a)...); },
                              values);
    };
    if constexpr (std::is_void_v<typename Signature::Result>) {
        invoke();
        return 0;
    } else {
        lua->push(invoke());
        return 1;
    }
}

// Runs Impl with a wrapper state of L in a scope of its own; raises the Lua
// error or makes the yield only after that scope has closed.
template <int (*Impl)(LuaState*)>
int luaCWrapperBasic(lua_State* L) {
    const int code = detail::runNativeCall<Impl>(L);
    if (code >= 0) [[likely]]
        return code;
    if (code == detail::raiseCode) return lua_error(L);
    if (code == detail::memoryCode) {
        lua_pushliteral(L, "not enough memory");
        return lua_error(L);
    }
    return lua_yield(L, detail::yieldCountOf(code));
}

// The lua_CFunction of a native function (direct) or of a native function
// type (upvalue).
template <class FnPtr, LuaFuncWrapperType Mode, FnPtr Fn>
int luaCWrapperSmart(lua_State* L) {
    return luaCWrapperBasic<&luaCWrapperSmartImpl<FnPtr, Mode, Fn>>(L);
}

// The direct trampoline of the function F: luaFunction<&f>.
template <auto F>
inline constexpr lua_CFunction luaFunction = &luaCWrapperSmart<decltype(F), LuaFuncWrapperType::direct, F>;

template <auto F>
constexpr LuaNamedFunction luaNamed(const char* name) {
    return LuaNamedFunction{name, luaFunction<F>};
}

}  // namespace luaglue
