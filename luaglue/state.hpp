#pragma once
// LuaState: the binding layer's handle on one Lua 5.2 interpreter state, its
// exceptions, the value kinds and the conversions between native values and
// the Lua stack.
//
// A LuaState either owns its interpreter (LuaState(nullptr): loads Lua if
// needed, creates a state with every standard library, closes it when
// destroyed) or wraps a lua_State that someone else created and never closes
// it. An owning LuaState is move-only, so exactly one object closes the
// interpreter; LuaState(other.handle()) gives another wrapper of the same one.
// Table and function handles point at the LuaState they were made through:
// move a LuaState only before any of them exists (the global-table accessor
// follows a move).
//
// Operations that raise Lua errors (error, call, checkArg, the check... and
// opt... operations, and the thin operations that may run a metamethod)
// leave by Lua's own non-local exit. Use them only in a raw lua_CFunction
// whose frame holds no object with a destructor, through a LuaState that
// lives outside that frame; they keep no such object in their own frames
// (names are taken as views), so nothing is left behind. A native function
// run by a trampoline (luaglue/function_.hpp) reports failures by throwing;
// there error() and call() are safe too: error() becomes a request that the
// trampoline raises once the call's scope has closed, and call() runs
// protected. The table operations of luaglue/table.hpp, the chunk operations,
// getGlobal, setGlobal, the two register operations, reference making and
// every push that allocates (texts, closures) never raise: they run in
// protected mode, and a failing metamethod or Lua running out of memory
// becomes a LuaException.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "bind/exception.hpp"
#include "bind/loader.hpp"
#include "bind/lua.hpp"
#include "luaglue/table.hpp"

namespace luaglue {

// A Lua error reported by a chunk operation (the message is Lua's text), and
// the failures to load the Lua library.
class LuaException : public bind::Exception {
public:
    using bind::Exception::Exception;
};
// A stack value of the wrong kind.
class LuaTypeException : public LuaException {
public:
    using LuaException::LuaException;
};
// A native function called with the wrong number of arguments.
class LuaArgumentException : public LuaException {
public:
    using LuaException::LuaException;
};
// For stack errors; nothing in this layer throws it.
class LuaStackException : public LuaException {
public:
    using LuaException::LuaException;
};

// The kinds of a Lua value as this layer sees them; kindName gives the texts
// that messages print.
enum class LuaValueKind { nil, number, textWeak, text, boolean, tableWeak, table, funcWeak, func, userData };
const char* kindName(LuaValueKind kind) noexcept;

// The empty marker of the nil kind.
struct LuaNil {
    friend bool operator==(LuaNil, LuaNil) noexcept { return true; }
};

// Lua 5.2's status codes, the result of pcall.
enum class LuaStatus : int {
    ok = LUA_OK,
    yield = LUA_YIELD,
    runtimeError = LUA_ERRRUN,
    syntaxError = LUA_ERRSYNTAX,
    memoryError = LUA_ERRMEM,
    gcError = LUA_ERRGCMM,
    handlerError = LUA_ERRERR,
};

// One entry of LuaState::registerTable: a name and its lua_CFunction
// (luaNamed<&f>("name") makes one with f's direct trampoline).
struct LuaNamedFunction {
    const char* name;
    lua_CFunction function;
};

class LuaFunc;
class LuaFuncWeak;
class LuaValue;

namespace detail {
struct NativeCall;
}

// Loads the Lua library with the default file names unless it is loaded
// already; throws LuaException when it cannot be loaded.
void loadLuaIfNeeded();
// Throws the LuaException that stands for a failed load; returns for Loaded.
void enforceLuaLoaded(bind::LoadResult result);

class LuaState {
public:
    // No interpreter; closes nothing.
    LuaState() noexcept;
    // With L null: owning (loads Lua if needed, luaL_newstate, luaL_openlibs).
    // Otherwise a wrapper of L.
    explicit LuaState(lua_State* L);
    // The wrapper a trampoline makes for one native call.
    LuaState(lua_State* L, detail::NativeCall& call) noexcept
        : L_(L), globals_(LuaTablePseudo::globalsOf(this)), isWrapper_(true), call_(&call) {}

    // The source is left holding no interpreter. Assignment closes the
    // interpreter this state owned before.
    LuaState(LuaState&& other) noexcept;
    LuaState& operator=(LuaState&& other) noexcept;
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;
    ~LuaState() {
        if (call_ != nullptr)
            endNativeCall();
        else if (L_ != nullptr && !isWrapper_)
            closeOwned();
    }

    lua_State* handle() const noexcept { return L_; }
    bool isWrapper() const noexcept { return isWrapper_; }
    LuaTablePseudo& globalTable() noexcept { return globals_; }
    // The interpreter's main thread (registry entry LUA_RIDX_MAINTHREAD).
    lua_State* mainThread() const;

    // --- Thin operations: one Lua C API call each, no checks of their own.
    lua_CFunction atPanic(lua_CFunction panic);
    void call(int nargs, int nresults);  // unprotected
    LuaStatus pcall(int nargs, int nresults, int errfunc = 0);
    bool checkStack(int n);
    void concat(int n);
    bool equal(int a, int b);
    bool lessThan(int a, int b);
    bool rawEqual(int a, int b);
    [[noreturn]] void error();                      // raises the value at the top
    [[noreturn]] void error(std::string_view text);  // as luaL_error(L, "%s", text)
    void pushTable(int index);                       // lua_gettable
    void insert(int index);
    void remove(int index);
    void replace(int index);
    void copy(int index);  // lua_pushvalue
    std::uint64_t len(int index);
    void rawGet(int index);
    void rawGet(int index, int n);
    void rawSet(int index);
    void rawSet(int index, int n);
    void setMetatable(int index);
    // The metatable of the value at index, pushed. A value without one throws
    // LuaTypeException and pushes nothing.
    LuaTableWeak pushMetatable(int index);
    // A reference to the metatable of the value at index; an empty LuaTable
    // when it has none. The stack is unchanged.
    LuaTable getMetatable(int index);
    void getGlobal(std::string_view name);  // pushes the value
    void setGlobal(std::string_view name);  // pops the value
    // The global `name` = the C function, without upvalues.
    void registerFunction(std::string_view name, lua_CFunction function);
    // The global `tableName` = a new table of the functions, in order (as
    // luaL_setfuncs fills one, without shared upvalues).
    void registerTable(std::string_view tableName, std::initializer_list<LuaNamedFunction> functions);
    bool next(int index);
    int top();
    void pop(int n);
    void checkArg(bool condition, int arg, const char* text = nullptr);
    bool callMetamethod(int obj, const char* event);
    void checkAny(int arg);
    std::int64_t checkInt(int arg);
    double checkNumber(int arg);
    std::string_view checkStringWeak(int arg);  // valid while the value stays on the stack
    std::string checkString(int arg);
    void checkType(LuaValueKind kind, int arg);
    std::int64_t optInt(int arg, std::int64_t fallback);
    double optNumber(int arg, double fallback);
    void assertIndex(int) noexcept {}

    // --- Chunks. Text only (mode "t"): a precompiled chunk is refused with
    // Lua's message. A string chunk is named by its source, as
    // luaL_loadstring names it; a file chunk by "@" and its path. A failure
    // throws LuaException with Lua's text and pops the error value (an error
    // value that is neither a string nor nil throws LuaTypeException instead
    // and stays on the stack).
    void doString(std::string_view code);  // every result stays on the stack
    void doFile(std::string_view path);    // every result stays on the stack
    // The chunk's globals are read from and written to env; no result stays.
    void doString(std::string_view code, const LuaTable& env);
    void doFile(std::string_view path, const LuaTable& env);
    void loadString(std::string_view code);  // the compiled chunk stays on the stack
    void loadFile(std::string_view path);

    // Replaces a string message at the top with the message followed by Lua's
    // traceback from `level` (1 = the function that calls traceback), or by a
    // fallback text when there is no debug.traceback. Runs in protected mode:
    // when producing the traceback fails, the message is popped and
    // LuaException carries the failure's text. A top that is not a string is
    // left alone.
    void traceback(int level);
    // Writes the stack to standard output.
    void printStack();

    // --- Conversions.
    LuaValueKind type(int index);
    // Throws LuaTypeException when type(index) is not `expected`.
    void enforceType(LuaValueKind expected, int index);
    // Exactly of T's Lua type, without conversion (LuaNil: anything that
    // reads as nil, a thread, a full userdata or an empty slot included).
    template <class T>
    bool isType(int index);
    // The value at index as T, the stack unchanged: int and std::uint64_t
    // (checked truncation), float, double, bool (a boolean only),
    // std::string and std::string_view (nil reads as empty), a list of texts,
    // LuaTable and LuaFunc (new references), LuaValue. A value of another
    // kind throws LuaTypeException.
    template <class T>
    T get(int index);
    // Pushes one value: numbers, bool, texts (their exact length), nullptr and
    // LuaNil as nil, object pointers as light userdata, LuaTable and LuaFunc
    // from the registry, weak handles as a copy of their slot, a
    // lua_CFunction as itself, any other function pointer as a closure that
    // runs it through its trampoline, a LuaValue as its payload.
    template <class T>
    void push(T&& value);
    void push(LuaValue value);

    // --- Requests of a native function run by a trampoline.
    // Yield the top `nresults` values once the native function has returned
    // (see luaglue/function_.hpp). Throws LuaException outside a native call.
    void requestYield(int nresults = 0);
    bool inNativeCall() const noexcept { return call_ != nullptr; }
    detail::NativeCall* nativeCall() const noexcept { return call_; }

private:
    void closeOwned() noexcept;
    void endNativeCall() noexcept;
    void loadChecked(int status);
    [[noreturn]] void throwTopError();
    void runWithEnv(const LuaTable& env);
    LuaValue readValue(int index);
    void pushValue(const LuaValue& value);

    lua_State* L_ = nullptr;
    LuaTablePseudo globals_;
    bool isWrapper_ = false;
    detail::NativeCall* call_ = nullptr;
    mutable lua_State* main_ = nullptr;
};

// The kind that stands for the native type T.
template <class T>
constexpr LuaValueKind luaValueKindFor();

}  // namespace luaglue

#include "luaglue/function_.hpp"

namespace luaglue {

using LuaValueUnion = std::variant<LuaNil, double, std::string_view, std::string, bool, LuaTableWeak, LuaTable,
                                   LuaFuncWeak, LuaFunc, void*>;

// A Lua value of any kind; the alternative's position in LuaValueUnion is its
// LuaValueKind. Copying a table or func value copies the reference.
class LuaValue {
public:
    using Kind = LuaValueKind;

    LuaValue() noexcept = default;
    LuaValue(LuaNil) noexcept {}
    LuaValue(std::nullptr_t) noexcept {}
    LuaValue(bool b) noexcept : v_(b) {}
    template <class N>
        requires(std::is_arithmetic_v<N> && !std::is_same_v<N, bool>)
    LuaValue(N n) noexcept : v_(static_cast<double>(n)) {}
    LuaValue(std::string text) : v_(std::move(text)) {}
    LuaValue(const char* text) : v_(std::string(text)) {}
    LuaValue(std::string_view weakText) noexcept : v_(weakText) {}
    LuaValue(LuaTableWeak t) noexcept : v_(t) {}
    LuaValue(LuaTable t) noexcept : v_(std::move(t)) {}
    LuaValue(LuaFuncWeak f) noexcept : v_(f) {}
    LuaValue(LuaFunc f) noexcept : v_(std::move(f)) {}
    LuaValue(void* p) noexcept : v_(p) {}

    LuaValueKind kind() const noexcept { return static_cast<LuaValueKind>(v_.index()); }
    const LuaValueUnion& value() const noexcept { return v_; }
    template <class T>
    const T& as() const {
        return std::get<T>(v_);
    }

private:
    LuaValueUnion v_;
};

namespace detail {

template <class>
inline constexpr bool unsupported = false;

template <class T>
inline constexpr bool isFunctionPointer = std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>;

// lua_type + 1 to kind: none, nil, boolean, light userdata, number, string,
// table, function, full userdata, thread.
inline constexpr LuaValueKind kindOfLuaType[] = {
    LuaValueKind::nil,    LuaValueKind::nil,   LuaValueKind::boolean, LuaValueKind::userData, LuaValueKind::number,
    LuaValueKind::text,   LuaValueKind::table, LuaValueKind::func,    LuaValueKind::nil,      LuaValueKind::nil,
};
inline LuaValueKind kindOf(lua_State* L, int index) noexcept {
    const int t = lua_type(L, index);
    return (t >= LUA_TNONE && t <= LUA_TTHREAD) ? kindOfLuaType[t + 1] : LuaValueKind::nil;
}

[[noreturn]] void throwKindMismatch(LuaValueKind expected, LuaValueKind found, int index);

inline void enforceKind(lua_State* L, LuaValueKind expected, int index) {
    const LuaValueKind found = kindOf(L, index);
    if (found != expected) [[unlikely]]
        throwKindMismatch(expected, found, index);
}

inline double readNumber(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) [[unlikely]]
        throwKindMismatch(LuaValueKind::number, kindOf(L, index), index);
    return lua_tonumberx(L, index, nullptr);
}

// Reads the error value at the top as text, pops it and throws LuaException
// with that text. An error value that is neither a string nor nil throws the
// LuaTypeException of the text read and stays on the stack.
[[noreturn]] void throwErrorAtTop(lua_State* L);

// The checked conversions of a Lua number; failures are bind::Exception with
// "Input was NaN", "Conversion negative overflow" or "Conversion positive
// overflow".
int numberToInt(double n);
std::uint64_t numberToUnsigned(double n);

// nil (and every kind that reads as nil) gives the empty text; a string its
// bytes, zero bytes kept; anything else throws LuaTypeException.
std::string readText(lua_State* L, int index);
std::string_view readTextWeak(lua_State* L, int index);
// The longest list of texts read from a table. A table's raw length is only
// a border of its integer keys, which a script can place far beyond the keys
// it holds; past this bound the read is refused before anything is made.
inline constexpr std::size_t maxTextListLength = 65536;
// nil gives an empty list; a table a list of its raw length n, read from the
// keys 1..n in order (a missing key reads as the empty text, other keys are
// skipped). A length over maxTextListLength throws LuaException. The stack is
// unchanged, also when a value that is not a string throws.
std::vector<std::string> readTextList(lua_State* L, int index);

}  // namespace detail

template <class T>
constexpr LuaValueKind luaValueKindFor() {
    if constexpr (std::is_same_v<T, LuaNil>) return LuaValueKind::nil;
    else if constexpr (std::is_same_v<T, std::string>) return LuaValueKind::text;
    else if constexpr (std::is_same_v<T, std::string_view>) return LuaValueKind::textWeak;
    else if constexpr (std::is_same_v<T, bool>) return LuaValueKind::boolean;
    else if constexpr (std::is_arithmetic_v<T>) return LuaValueKind::number;
    else if constexpr (std::is_same_v<T, LuaTable>) return LuaValueKind::table;
    else if constexpr (std::is_same_v<T, LuaTableWeak>) return LuaValueKind::tableWeak;
    else if constexpr (std::is_same_v<T, LuaFunc>) return LuaValueKind::func;
    else if constexpr (std::is_same_v<T, LuaFuncWeak>) return LuaValueKind::funcWeak;
    else if constexpr (std::is_same_v<T, void*>) return LuaValueKind::userData;
    else static_assert(detail::unsupported<T>, "no Lua value kind stands for this type");
}

template <class T>
bool LuaState::isType(int index) {
    if constexpr (std::is_same_v<T, LuaNil>) return detail::kindOf(L_, index) == LuaValueKind::nil;
    else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>)
        return lua_type(L_, index) == LUA_TSTRING;
    else if constexpr (std::is_same_v<T, bool>) return lua_type(L_, index) == LUA_TBOOLEAN;
    else if constexpr (std::is_arithmetic_v<T>) return lua_type(L_, index) == LUA_TNUMBER;
    else if constexpr (std::is_same_v<T, LuaTable>) return lua_type(L_, index) == LUA_TTABLE;
    else if constexpr (std::is_same_v<T, LuaFunc>) return lua_type(L_, index) == LUA_TFUNCTION;
    else static_assert(detail::unsupported<T>, "isType does not know this type");
}

template <class T>
T LuaState::get(int index) {
    if constexpr (std::is_same_v<T, int>) {
        return detail::numberToInt(detail::readNumber(L_, index));
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return detail::numberToUnsigned(detail::readNumber(L_, index));
    } else if constexpr (std::is_same_v<T, float>) {
        return static_cast<float>(detail::readNumber(L_, index));
    } else if constexpr (std::is_same_v<T, double>) {
        return detail::readNumber(L_, index);
    } else if constexpr (std::is_same_v<T, bool>) {
        detail::enforceKind(L_, LuaValueKind::boolean, index);
        return lua_toboolean(L_, index) != 0;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return detail::readText(L_, index);
    } else if constexpr (std::is_same_v<T, std::string_view>) {
        return detail::readTextWeak(L_, index);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        return detail::readTextList(L_, index);
    } else if constexpr (std::is_same_v<T, LuaTable>) {
        detail::enforceKind(L_, LuaValueKind::table, index);
        lua_pushvalue(L_, index);
        return LuaTable::makeRef(this);
    } else if constexpr (std::is_same_v<T, LuaFunc>) {
        detail::enforceKind(L_, LuaValueKind::func, index);
        lua_pushvalue(L_, index);
        return LuaFunc::makeRef(this);
    } else if constexpr (std::is_same_v<T, LuaValue>) {
        return readValue(index);
    } else {
        static_assert(detail::unsupported<T>, "get does not convert to this type");
    }
}

template <class T>
void LuaState::push(T&& value) {
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, LuaValue>) {
        pushValue(value);
    } else if constexpr (std::is_same_v<U, bool>) {
        lua_pushboolean(L_, value ? 1 : 0);
    } else if constexpr (std::is_arithmetic_v<U>) {
        lua_pushnumber(L_, static_cast<lua_Number>(value));
    } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
        detail::pushText(L_, value.data(), value.size());
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        const char* text = value;  // may be an array of characters
        if (text == nullptr)
            lua_pushnil(L_);
        else
            detail::pushText(L_, text, std::char_traits<char>::length(text));
    } else if constexpr (std::is_same_v<U, std::nullptr_t> || std::is_same_v<U, LuaNil>) {
        lua_pushnil(L_);
    } else if constexpr (std::is_same_v<U, LuaTable> || std::is_same_v<U, LuaFunc>) {
        // From the registry, which every thread of the interpreter shares, onto
        // this state's stack: a handle made through the main state can be the
        // result of a native called in a coroutine.
        value.pushOnto(L_);
    } else if constexpr (std::is_same_v<U, LuaTableWeak> || std::is_same_v<U, LuaFuncWeak>) {
        lua_pushvalue(L_, value.index());
    } else if constexpr (detail::isFunctionPointer<U>) {
        if constexpr (std::is_convertible_v<U, lua_CFunction>) {
            lua_pushcclosure(L_, value, 0);
        } else {
            // The closure keeps the function's address as upvalue 1 and runs
            // it through the trampoline of its type.
            // The closure is allocated: in protected mode.
            detail::protect(L_, 0, 1, [value](lua_State* S) {
                lua_pushlightuserdata(S, reinterpret_cast<void*>(value));
                lua_pushcclosure(S, &luaCWrapperSmart<U, LuaFuncWrapperType::upvalue>, 1);
            });
        }
    } else if constexpr (std::is_pointer_v<U>) {
        lua_pushlightuserdata(L_, const_cast<void*>(static_cast<const void*>(value)));
    } else {
        static_assert(detail::unsupported<U>, "push does not know this type");
    }
}

}  // namespace luaglue
