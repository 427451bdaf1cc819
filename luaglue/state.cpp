/*
 * Wraps a Lua interpreter handle that a LuaState either owns or only borrows, and turns Lua
 * failures into C++ exceptions where a call runs protected. The Lua stack is the state shared by
 * nearly all the methods: one leaves a value at the top and the next consumes it, as when a load
 * step leaves a chunk for the run step. A non-null call_ means the object serves a running native
 * call. Errors and yields asked for then are recorded in call_ for the trampoline, and an error
 * unwinds the C++ frames as a RaiseToken. The helpers at the end read stack values with strict
 * type and range checks.
 */
#include "luaglue/state.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

namespace luaglue {

namespace {

// Both notices begin with a line break because they are appended to the original message, which
// therefore survives when no traceback can be made.
constexpr const char* noDebugTable = "\n[Could not produce traceback: `debug` does not exist in _G table]";
constexpr const char* noTracebackFunction =
    "\n[Could not produce traceback: `traceback` does not exist in `debug` table]";

// Runs under lua_pcall with (message, level): a raw C function with nothing to
// destroy, so that whatever Lua raises on the way (a failing __index of _G, a
// replaced debug.traceback that errors) ends in the protected call.
int tracebackStep(lua_State* L) {
    lua_getglobal(L, "debug");
    // Only a real table will do here, and only a real function below: a callable table stored as
    // debug.traceback is treated as missing. Returning 1 hands back just the joined text at the
    // top, so whatever lies under it needs no popping.
    if (lua_type(L, -1) != LUA_TTABLE) {
        lua_pushvalue(L, 1);
        lua_pushstring(L, noDebugTable);
        lua_concat(L, 2);
        return 1;
    }
    lua_getfield(L, -1, "traceback");
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_pushvalue(L, 1);
        lua_pushstring(L, noTracebackFunction);
        lua_concat(L, 2);
        return 1;
    }
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

int openLibraries(lua_State* L) {
    luaL_openlibs(L);
    return 0;
}

// A weak kind and its owning twin share one Lua type, since they differ only in how C++ holds the
// value. The userData kind stands for light userdata alone, so checkType with it rejects a full
// userdata.
int luaTypeOf(LuaValueKind kind) {
    switch (kind) {
        case LuaValueKind::nil: return LUA_TNIL;
        case LuaValueKind::number: return LUA_TNUMBER;
        case LuaValueKind::textWeak:
        case LuaValueKind::text: return LUA_TSTRING;
        case LuaValueKind::boolean: return LUA_TBOOLEAN;
        case LuaValueKind::tableWeak:
        case LuaValueKind::table: return LUA_TTABLE;
        case LuaValueKind::funcWeak:
        case LuaValueKind::func: return LUA_TFUNCTION;
        case LuaValueKind::userData: return LUA_TLIGHTUSERDATA;
    }
    return LUA_TNONE;
}

}  // namespace

const char* kindName(LuaValueKind kind) noexcept {
    switch (kind) {
        case LuaValueKind::nil: return "nil";
        case LuaValueKind::number: return "number";
        case LuaValueKind::textWeak: return "textWeak";
        case LuaValueKind::text: return "text";
        case LuaValueKind::boolean: return "boolean";
        case LuaValueKind::tableWeak: return "tableWeak";
        case LuaValueKind::table: return "table";
        case LuaValueKind::funcWeak: return "funcWeak";
        case LuaValueKind::func: return "func";
        case LuaValueKind::userData: return "userData";
    }
    return "unknown";
}

// Returns only for Loaded. The default branch also catches results not named here, so a new
// LoadResult value is reported as a failure until it gets a case of its own.
void enforceLuaLoaded(bind::LoadResult result) {
    switch (result) {
        case bind::LoadResult::Loaded: return;
        case bind::LoadResult::NotFound: throw LuaException("Lua library not found.");
        case bind::LoadResult::BadLibrary: throw LuaException("Lua library is corrupt or for a different platform.");
        default: throw LuaException("Lua library is the wrong version, or some unknown error occured.");
    }
}

void loadLuaIfNeeded() {
    if (bind::isLuaLoaded()) return;
    enforceLuaLoaded(bind::loadLua());
}

// --- Construction and ownership.

LuaState::LuaState() noexcept : globals_(LuaTablePseudo::globalsOf(this)) {}

// A non-null L is borrowed: isWrapper_ records that someone else closes it, and the library is not
// loaded from here. A null L makes a new interpreter that this object owns.
LuaState::LuaState(lua_State* L) : globals_(LuaTablePseudo::globalsOf(this)) {
    if (L != nullptr) {
        L_ = L;
        isWrapper_ = true;
        return;
    }
    loadLuaIfNeeded();
    L_ = luaL_newstate();
    if (L_ == nullptr) throw LuaException("Could not create a Lua state: out of memory.");
    // Opening the libraries allocates and can raise a Lua error. No protected call surrounds this
    // constructor, so without the pcall such an error would reach Lua's panic handler and end the
    // process.
    lua_pushcclosure(L_, &openLibraries, 0);
    if (lua_pcallk(L_, 0, 0, 0, 0, nullptr) != LUA_OK) {
        // The destructor does not run for an object whose constructor throws, so the new
        // interpreter has to be closed by hand before the exception leaves.
        lua_close(L_);
        L_ = nullptr;
        throw LuaException("Could not open the Lua standard libraries: out of memory.");
    }
}

// globals_ is built again for this object instead of being taken from other, because it is made
// from the address of the state it belongs to. The source ends up with a null handle and no claim
// to the interpreter.
LuaState::LuaState(LuaState&& other) noexcept
    : L_(other.L_),
      globals_(LuaTablePseudo::globalsOf(this)),
      isWrapper_(other.isWrapper_),
      call_(other.call_),
      main_(other.main_) {
    other.L_ = nullptr;
    other.isWrapper_ = false;
    other.call_ = nullptr;
    other.main_ = nullptr;
}

LuaState& LuaState::operator=(LuaState&& other) noexcept {
    if (this == &other) return *this;
    // The old handle and its ownership are noted before the members are overwritten, and the old
    // interpreter is closed last. Without the self-assignment test above, clearing other would
    // wipe this object's own handle. globals_ is left alone, as it already belongs to this object.
    lua_State* previous = L_;
    const bool previousOwned = previous != nullptr && !isWrapper_;
    L_ = other.L_;
    isWrapper_ = other.isWrapper_;
    call_ = other.call_;
    main_ = other.main_;
    other.L_ = nullptr;
    other.isWrapper_ = false;
    other.call_ = nullptr;
    other.main_ = nullptr;
    if (previousOwned) {
        if (previous == L_)
            isWrapper_ = false;  // a wrapper of our own interpreter: keep owning it
        else
            lua_close(previous);
    }
    return *this;
}

// Needs a non-null call_. Handles made through this wrapper point at it, so they must be moved to
// the main thread before the wrapper goes; a call that made none skips the work.
void LuaState::endNativeCall() noexcept {
    if (call_->made != nullptr) detail::rehomeReferences(*call_);
}

// Call it only on an owned, open handle. lua_close runs the finalizers, among them the one that
// marks the interpreter closed for surviving handles, so that dropping them later does not touch
// freed memory.
void LuaState::closeOwned() noexcept {
    lua_close(L_);
    L_ = nullptr;
}

// The main thread stays the same for the interpreter's whole life, so one lookup is kept in main_.
// That lookup borrows one stack slot and gives it back.
lua_State* LuaState::mainThread() const {
    if (main_ == nullptr) {
        lua_rawgeti(L_, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
        main_ = lua_tothread(L_, -1);
        lua_pop(L_, 1);
    }
    return main_;
}

// --- Thin operations.

lua_CFunction LuaState::atPanic(lua_CFunction panic) { return lua_atpanic(L_, panic); }
void LuaState::call(int nargs, int nresults) {
    if (call_ != nullptr) {
        // Inside a native call an error must not leave through the native's
        // frames: run protected and let the trampoline raise it.
        if (lua_pcallk(L_, nargs, nresults, 0, 0, nullptr) != LUA_OK) throwTopError();
        return;
    }
    // Outside a native call the error is not caught here: it goes to the nearest enclosing
    // protected call, or to the panic function if there is none.
    lua_callk(L_, nargs, nresults, 0, nullptr);
}
// Failure is reported by the status alone and nothing is thrown. The error value stays at the top
// of the stack for the caller to read and pop.
LuaStatus LuaState::pcall(int nargs, int nresults, int errfunc) {
    return static_cast<LuaStatus>(lua_pcallk(L_, nargs, nresults, errfunc, 0, nullptr));
}
bool LuaState::checkStack(int n) { return lua_checkstack(L_, n) != 0; }
void LuaState::concat(int n) { lua_concat(L_, n); }
// equal and lessThan may run metamethods and so may raise a Lua error; rawEqual compares without
// them.
bool LuaState::equal(int a, int b) { return lua_compare(L_, a, b, LUA_OPEQ) != 0; }
bool LuaState::lessThan(int a, int b) { return lua_compare(L_, a, b, LUA_OPLT) != 0; }
bool LuaState::rawEqual(int a, int b) { return lua_rawequal(L_, a, b) != 0; }

// Takes the value at the top as the error and never returns normally. In a native call the value
// moves to the registry and a RaiseToken is thrown, so the destructors in the native's frames run
// first. An error already waiting there is released, as errorRef has room for one.
void LuaState::error() {
    if (call_ != nullptr) {
        // Inside a native call: keep the value for the trampoline, which
        // raises it once the call's scope has closed.
        // Kept in the registry in protected mode; when Lua cannot keep it
        // (out of memory) the trampoline raises Lua's memory error instead.
        if (call_->request == detail::NativeCall::Request::raise)
            detail::releaseRegistryEntry(L_, call_->errorRef);
        // Stays LUA_NOREF when protect throws, which is why the empty catch is enough: the
        // trampoline takes that value as the sign to raise the memory error. The error value has
        // left the stack in either case.
        int ref = LUA_NOREF;
        try {
            detail::protect(L_, 1, 0, [&ref](lua_State* S) { ref = luaL_ref(S, LUA_REGISTRYINDEX); });
        } catch (...) {
        }
        call_->errorRef = ref;
        call_->request = detail::NativeCall::Request::raise;
        throw detail::RaiseToken{};
    }
    lua_error(L_);
    __builtin_unreachable();
}

void LuaState::error(std::string_view text) {
    // luaL_error(L, "%s", text): positioned at the Lua caller, without
    // needing a NUL-terminated copy.
    if (call_ != nullptr) {
        // Inside a native call the text is made in protected mode (level 1 is
        // then the native's trampoline, which runs the protected step).
        try {
            detail::protect(L_, 0, 1, [text](lua_State* S) {
                // Level 0 is the protected step and level 1 the trampoline, so level 2 is the Lua
                // code that called the native.
                luaL_where(S, 2);
                lua_pushlstring(S, text.data(), text.size());
                lua_concat(S, 2);
            });
        } catch (...) {
            // Out of memory: the trampoline raises Lua's memory error.
            if (call_->request == detail::NativeCall::Request::raise)
                detail::releaseRegistryEntry(L_, call_->errorRef);
            call_->errorRef = LUA_NOREF;
            call_->request = detail::NativeCall::Request::raise;
            throw detail::RaiseToken{};
        }
        error();
    }
    // No protected step runs on this path: the current C function is level 0, and its caller is
    // level 1.
    luaL_where(L_, 1);
    lua_pushlstring(L_, text.data(), text.size());
    lua_concat(L_, 2);
    error();
}

// Replaces the key at the top with the value found. A relative index counts with the key in place,
// so a table just below the key is -2. A metamethod may run, without protection.
void LuaState::pushTable(int index) { lua_gettable(L_, index); }
void LuaState::insert(int index) { lua_insert(L_, index); }
void LuaState::remove(int index) { lua_remove(L_, index); }
void LuaState::replace(int index) { lua_replace(L_, index); }
void LuaState::copy(int index) { lua_pushvalue(L_, index); }
// The raw length, which ignores a __len metamethod.
std::uint64_t LuaState::len(int index) { return lua_rawlen(L_, index); }
void LuaState::rawGet(int index) { lua_rawget(L_, index); }
void LuaState::rawGet(int index, int n) { lua_rawgeti(L_, index, n); }
void LuaState::rawSet(int index) { lua_rawset(L_, index); }
void LuaState::rawSet(int index, int n) { lua_rawseti(L_, index, n); }
void LuaState::setMetatable(int index) { lua_setmetatable(L_, index); }

// The metatable stays on the stack, because a weak handle only names a slot and owns nothing; the
// caller has to pop it. When there is no metatable nothing was pushed, so the throw leaves the
// stack as it was.
LuaTableWeak LuaState::pushMetatable(int index) {
    if (lua_getmetatable(L_, index) == 0)
        throw LuaTypeException("Value at stack index " + std::to_string(index) + " has no metatable");
    return LuaTableWeak(this, -1);
}

// Unlike pushMetatable, a missing metatable is not an error here: the result is an empty handle,
// which tests as false.
LuaTable LuaState::getMetatable(int index) {
    if (lua_getmetatable(L_, index) == 0) return LuaTable{};
    return LuaTable::makeRef(this);
}

// lua_getglobal and lua_setglobal, with the name pushed from its view.
// In protected mode: the name is a new string, and _G may have metamethods.
void LuaState::getGlobal(std::string_view name) {
    // The body ends with the globals table at 1 and the value at 2. One result is asked for, so
    // only the value comes back and the table is dropped.
    detail::protect(L_, 0, 1, [name](lua_State* S) {
        lua_rawgeti(S, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lua_pushlstring(S, name.data(), name.size());
        lua_gettable(S, -2);
    });
}

void LuaState::setGlobal(std::string_view name) {
    // The value to store is the body's argument at index 1. Its copy goes above the globals table
    // and the name, which puts the table at -3. The caller's value is gone afterwards even if the
    // assignment fails.
    detail::protect(L_, 1, 0, [name](lua_State* S) {
        lua_rawgeti(S, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lua_pushlstring(S, name.data(), name.size());
        lua_pushvalue(S, 1);
        lua_settable(S, -3);
    });
}

void LuaState::registerFunction(std::string_view name, lua_CFunction function) {
    lua_pushcclosure(L_, function, 0);  // a light C function: allocates nothing
    setGlobal(name);
}

// The table is filled completely before it gets its global name, so a failure while filling it
// publishes nothing. setGlobal consumes the table even when it throws, so either failure leaves
// the stack at its old height.
void LuaState::registerTable(std::string_view tableName, std::initializer_list<LuaNamedFunction> functions) {
    detail::protect(L_, 0, 1, [&functions](lua_State* S) {
        lua_createtable(S, 0, static_cast<int>(functions.size()));
        for (const LuaNamedFunction& f : functions) {
            lua_pushcclosure(S, f.function, 0);
            lua_setfield(S, -2, f.name);
        }
    });
    setGlobal(tableName);
}

// Pops the key at the top and pushes the next key and its value; at the end it pushes nothing and
// returns false. Start with nil, and leave the key in place for the following round.
bool LuaState::next(int index) { return lua_next(L_, index) != 0; }
int LuaState::top() { return lua_gettop(L_); }
void LuaState::pop(int n) { lua_settop(L_, -n - 1); }
// This and the check and opt methods below raise Lua's own argument error directly and do not
// consult call_. They do not return when the check fails.
void LuaState::checkArg(bool condition, int arg, const char* text) {
    if (!condition) luaL_argerror(L_, arg, text);
}
bool LuaState::callMetamethod(int obj, const char* event) { return luaL_callmeta(L_, obj, event) != 0; }
void LuaState::checkAny(int arg) { luaL_checkany(L_, arg); }
std::int64_t LuaState::checkInt(int arg) { return luaL_checkinteger(L_, arg); }
double LuaState::checkNumber(int arg) { return luaL_checknumber(L_, arg); }
// The view points into memory that Lua owns, so it is good only while the string stays reachable,
// for instance in its stack slot. A number is accepted and is turned into a string in that slot.
std::string_view LuaState::checkStringWeak(int arg) {
    std::size_t length = 0;
    const char* text = luaL_checklstring(L_, arg, &length);
    return std::string_view(text, length);
}
std::string LuaState::checkString(int arg) { return std::string(checkStringWeak(arg)); }
void LuaState::checkType(LuaValueKind kind, int arg) { luaL_checktype(L_, arg, luaTypeOf(kind)); }
std::int64_t LuaState::optInt(int arg, std::int64_t fallback) {
    return luaL_optinteger(L_, arg, static_cast<lua_Integer>(fallback));
}
double LuaState::optNumber(int arg, double fallback) { return luaL_optnumber(L_, arg, fallback); }

// --- Chunks.

void LuaState::throwTopError() { detail::throwErrorAtTop(L_); }

void LuaState::loadChecked(int status) {
    if (status != LUA_OK) throwTopError();
}

// Loading runs in protected mode, so the copies below never meet a Lua error.
void LuaState::loadString(std::string_view code) {
    // The whole text, NUL bytes included; named by its source as
    // luaL_loadstring names a chunk.
    const std::string name(code);
    // Mode "t" accepts source text only, so a precompiled chunk ends as a load error. The code
    // goes in with its size and needs no terminator, but the chunk name does, hence the copy.
    loadChecked(luaL_loadbufferx(L_, code.data(), code.size(), name.c_str(), "t"));
}

void LuaState::loadFile(std::string_view path) {
    const std::string name(path);
    loadChecked(luaL_loadfilex(L_, name.c_str(), "t"));
}

// All results stay on the stack: "return 1, 2" leaves two values for the caller to take or pop. On
// failure the message has replaced the chunk, and throwTopError pops it.
void LuaState::doString(std::string_view code) {
    loadString(code);
    if (lua_pcallk(L_, 0, LUA_MULTRET, 0, 0, nullptr) != LUA_OK) throwTopError();
}

void LuaState::doFile(std::string_view path) {
    loadFile(path);
    if (lua_pcallk(L_, 0, LUA_MULTRET, 0, 0, nullptr) != LUA_OK) throwTopError();
}

// An empty handle is refused before anything is compiled, so there is no chunk to clean up. Unlike
// the form without an environment, this one drops the chunk's results.
void LuaState::doString(std::string_view code, const LuaTable& env) {
    if (!env) throw LuaException("doString: the environment table handle refers to nothing");
    loadString(code);
    runWithEnv(env);
}

void LuaState::doFile(std::string_view path, const LuaTable& env) {
    if (!env) throw LuaException("doFile: the environment table handle refers to nothing");
    loadFile(path);
    runWithEnv(env);
}

void LuaState::runWithEnv(const LuaTable& env) {
    // Upvalue 1 of a main chunk is its _ENV.
    try {
        env.pushOnto(L_);  // the handle may come from another thread of the interpreter
    } catch (...) {
        // env may belong to a closed or a different interpreter. The chunk lies at the top at that
        // point and must go, or each failed call would leave one more value on the stack.
        lua_pop(L_, 1);  // the compiled chunk
        throw;
    }
    // lua_setupvalue pops the table only when it succeeds. On null the table is still above the
    // chunk and has to be removed, so that the call below finds the chunk at the top.
    if (lua_setupvalue(L_, -2, 1) == nullptr) lua_pop(L_, 1);
    if (lua_pcallk(L_, 0, 0, 0, 0, nullptr) != LUA_OK) throwTopError();
}

// Replaces the message at the top with the message plus a traceback. An error value that is not a
// string, such as a table, is left untouched. A level of 1 is passed on as 2, which skips
// tracebackStep itself.
void LuaState::traceback(int level) {
    if (lua_type(L_, -1) != LUA_TSTRING) return;
    lua_pushcclosure(L_, &tracebackStep, 0);
    lua_insert(L_, -2);
    // tracebackStep adds a level of its own between us and debug.traceback.
    lua_pushinteger(L_, level + 1);
    if (lua_pcallk(L_, 2, 1, 0, 0, nullptr) != LUA_OK) throwTopError();
}

// Prints from the bottom of the stack to the top and changes nothing: lua_tolstring, which would
// convert a number in place, is called only on real strings. Numbers show six significant digits,
// so 1234567 prints as 1.23457e+06. A function written in Lua prints address 0, having no C
// pointer.
void LuaState::printStack() {
    std::printf("[LUA STACK]\n");
    const int n = lua_gettop(L_);
    for (int i = 1; i <= n; ++i) {
        std::printf("\t[%d] \t", i);
        const int t = lua_type(L_, i);
        switch (t) {
            case LUA_TNIL: std::printf("NIL\n"); break;
            case LUA_TBOOLEAN: std::printf("BOOL\t%s\n", lua_toboolean(L_, i) ? "true" : "false"); break;
            case LUA_TLIGHTUSERDATA:
                std::printf("LIGHT\t%" PRIXPTR "\n", reinterpret_cast<std::uintptr_t>(lua_touserdata(L_, i)));
                break;
            case LUA_TNUMBER: std::printf("NUM\t%g\n", lua_tonumberx(L_, i, nullptr)); break;
            case LUA_TSTRING: {
                std::size_t length = 0;
                const char* text = lua_tolstring(L_, i, &length);
                std::printf("STR\t");
                std::fwrite(text, 1, length, stdout);
                std::printf("\n");
                break;
            }
            case LUA_TTABLE: std::printf("TABL\n"); break;
            case LUA_TFUNCTION:
                std::printf("FUNC\t%" PRIXPTR "\n", reinterpret_cast<std::uintptr_t>(lua_tocfunction(L_, i)));
                break;
            case LUA_TUSERDATA:
                std::printf("USER\t%" PRIXPTR "\n", reinterpret_cast<std::uintptr_t>(lua_touserdata(L_, i)));
                break;
            case LUA_TTHREAD:
                std::printf("THRD\t%" PRIXPTR "\n", reinterpret_cast<std::uintptr_t>(lua_tothread(L_, i)));
                break;
            default: std::printf("UNKN\t%d\n", t); break;
        }
    }
    std::fflush(stdout);
}

// --- Conversions.

LuaValueKind LuaState::type(int index) { return detail::kindOf(L_, index); }
void LuaState::enforceType(LuaValueKind expected, int index) { detail::enforceKind(L_, expected, index); }

// A table or function comes back as a handle, not as a copy of its contents. Every number passes
// through a floating-point value, so a very large Lua integer can lose its low digits. Kinds
// without a case, nil among them, give a default LuaValue.
LuaValue LuaState::readValue(int index) {
    switch (detail::kindOf(L_, index)) {
        case LuaValueKind::number: return LuaValue(lua_tonumberx(L_, index, nullptr));
        case LuaValueKind::text: return LuaValue(detail::readText(L_, index));
        case LuaValueKind::boolean: return LuaValue(lua_toboolean(L_, index) != 0);
        case LuaValueKind::table: return LuaValue(get<LuaTable>(index));
        case LuaValueKind::func: return LuaValue(get<LuaFunc>(index));
        case LuaValueKind::userData: return LuaValue(lua_touserdata(L_, index));
        default: return LuaValue();
    }
}

void LuaState::push(LuaValue value) { pushValue(value); }

// The push overload is chosen by the type of the payload held at that moment, so each alternative
// of LuaValue needs a matching one.
void LuaState::pushValue(const LuaValue& value) {
    std::visit([this](const auto& payload) { push(payload); }, value.value());
}

// Does not yield by itself: it records the request for the trampoline to act on. A later request
// replaces the count of an earlier one, so asking for 1 and then 3 yields 3 values, while zero is
// a valid count.
void LuaState::requestYield(int nresults) {
    if (call_ == nullptr) throw LuaException("requestYield: not inside a native function call");
    if (nresults < 0) throw LuaException("requestYield: the number of values must not be negative");
    if (call_->request != detail::NativeCall::Request::none &&
        call_->request != detail::NativeCall::Request::yield)
        return;  // an error has been asked for already; it wins
    call_->request = detail::NativeCall::Request::yield;
    call_->yieldCount = nresults;
}

namespace detail {

void throwKindMismatch(LuaValueKind expected, LuaValueKind found, int index) {
    throw LuaTypeException("Expected value at stack index " + std::to_string(index) + " to be of type " +
                           kindName(expected) + " but it is " + kindName(found));
}

// The text is copied before the pop, since Lua may free the string once it leaves the stack. A nil
// error value gives an empty message; any other value that is not a string ends in the
// LuaTypeException from readText.
void throwErrorAtTop(lua_State* L) {
    std::string text = readText(L, -1);
    lua_pop(L, 1);
    throw LuaException(std::move(text));
}

int numberToInt(double n) {
    // NaN must be tested first: it compares false with both limits and would reach the cast, whose
    // result is then undefined. The cast drops the fraction, so 3.9 gives 3 and -3.9 gives -3, but
    // 2147483647.5 is already over the limit and throws.
    if (std::isnan(n)) throw bind::Exception("Input was NaN");
    if (n < -2147483648.0) throw bind::Exception("Conversion negative overflow");
    if (n > 2147483647.0) throw bind::Exception("Conversion positive overflow");
    return static_cast<int>(n);
}

std::uint64_t numberToUnsigned(double n) {
    if (std::isnan(n)) throw bind::Exception("Input was NaN");
    if (n < 0.0) throw bind::Exception("Conversion negative overflow");
    // The test uses >= because the largest 64-bit value, 18446744073709551615, has no exact double
    // and would round up to this limit. On the low side -0.5 throws, although dropping its
    // fraction would give 0.
    if (n >= 18446744073709551616.0) throw bind::Exception("Conversion positive overflow");
    return static_cast<std::uint64_t>(n);
}

// The type is tested before lua_tolstring, so a number is rejected instead of being converted in
// place. Nil counts as an empty text. The view borrows Lua's memory and must not outlive the
// string.
std::string_view readTextWeak(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING) {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return std::string_view(text, length);
    }
    const LuaValueKind found = kindOf(L, index);
    if (found != LuaValueKind::nil) throwKindMismatch(LuaValueKind::text, found, index);
    return std::string_view();
}

std::string readText(lua_State* L, int index) { return std::string(readTextWeak(L, index)); }

std::vector<std::string> readTextList(lua_State* L, int index) {
    if (kindOf(L, index) == LuaValueKind::nil) return {};
    enforceKind(L, LuaValueKind::table, index);
    // The loop pushes entries, which would shift a relative index: with the table at -1, the first
    // push makes it -2. The absolute index stays right.
    const int t = lua_absindex(L, index);
    const std::size_t n = lua_rawlen(L, t);
    if (n > maxTextListLength)
        throw LuaException("A list of texts holds at most " + std::to_string(maxTextListLength) +
                           " entries, but the table's length is " + std::to_string(n));

    // The list grows as the keys 1..n are read; other keys are never looked at.
    std::vector<std::string> list;
    // readText throws on an entry that is not text, with that entry still on the stack; this guard
    // removes it. For {"a", 5} the second entry throws and the list read so far is discarded. A
    // nil entry within the length becomes an empty text.
    StackTop keep(L);
    for (std::size_t key = 1; key <= n; ++key) {
        lua_rawgeti(L, t, static_cast<int>(key));
        list.push_back(readText(L, -1));
        lua_settop(L, -2);
    }
    return list;
}

}  // namespace detail
}  // namespace luaglue
