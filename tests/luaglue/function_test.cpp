// Native functions as Lua functions: argument checks, conversions, results,
// exceptions turned into Lua errors with each traceback form, and the yield
// and error requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua_test_support.hpp"
#include "luaglue/function_.hpp"

namespace luaglue {
namespace {

using test::noDebug;

// Each native function appends a tagged record ending in a semicolon to one shared string, and
// tests compare the whole string, so they check at once which function ran, in what order, and
// what its arguments became. The fixture clears that string and the shared table handle around
// each test, and can bind a native in two interpreters, one bare and one with the standard
// library. Scripts call the natives by name; results are read from the Lua stack or from the error
// text. Later tests run scripts in coroutines, where a native's request to yield or raise takes
// effect once the native has returned.
std::string calls;  // what the natives below received
// makeCharacter takes its state from this handle, so a test has to seed it with a table before a
// script calls that native.
LuaTable lastTable;

// The native function types of the visual-novel runtime.
void onTable(LuaTable t) { calls += "table:" + t.get<std::string>("name") + ";"; }
void onTableInt(LuaTable, int i) { calls += "int:" + std::to_string(i) + ";"; }
void onTableBool(LuaTable, bool b) { calls += std::string("bool:") + (b ? "true" : "false") + ";"; }
void onTableText(LuaTable, std::string s) { calls += "text:" + s + ";"; }
void onTableFloat(LuaTable, float f) { calls += "float:" + std::to_string(f) + ";"; }
void onStateTableText(LuaState* lua, LuaTable, std::string s) {
    // For the call onStateTableText(c, nil) this gives "state:2:;": the LuaState* parameter takes
    // no stack slot, so top() counts two arguments, and nil arrives as empty text.
    calls += "state:" + std::to_string(lua->top()) + ":" + s + ";";
}
LuaTable makeCharacter(std::string name, std::string model) {
    // The new table is made in the state of the previous one, which may be the main state while
    // the caller is a coroutine; the result then has to cross to the calling thread.
    lastTable = LuaTable::makeNew(lastTable.lua());
    lastTable.set("name", name);
    lastTable.set("model", model);
    return lastTable;
}
void onStateText(LuaState*, std::string s) { calls += "say:" + s + ";"; }
// Since C++17 noexcept is part of a function's type, so this is a separate type that the binding
// has to accept.
void onStateTextNoexcept(LuaState*, std::string s) noexcept { calls += "quiet:" + s + ";"; }
void onStateTextList(LuaState*, std::string q, std::vector<std::string> options) {
    calls += "ask:" + q;
    for (const auto& o : options) calls += "," + o;
    calls += ";";
}
void onState(LuaState*) { calls += "none;"; }
void onStateFloat(LuaState*, float f) { calls += "speed:" + std::to_string(f) + ";"; }
void onStateTextBool(LuaState*, std::string s, bool b) { calls += "sfx:" + s + (b ? "+" : "-") + ";"; }
void onText(std::string s) { calls += "plain:" + s + ";"; }

double add(double a, double b) { return a + b; }
void thrower(std::string message) { throw bind::Exception(message); }
// An int is not a std::exception and carries no text, so the script sees a fixed message instead.
void throwsNonStandard() { throw 42; }

class LuaFunctions : public test::LuaFixture {
protected:
    void SetUp() override {
        test::LuaFixture::SetUp();
        // These globals outlive the fixture object, so records of an earlier test would otherwise
        // show up in the next comparison.
        calls.clear();
        lastTable = LuaTable();
    }
    void TearDown() override {
        // Dropped while the interpreters are still open, so that its reference is released there;
        // the base class closes them next.
        lastTable = LuaTable();
        test::LuaFixture::TearDown();
    }
    // Registers f under `name` in both interpreters.
    template <class F>
    void define(const char* name, F f) {
        // Tests use `lua` to see the fallback texts and `full` to see a real traceback or to call
        // pcall, so the name has to exist in both.
        lua.globalTable().set(name, f);
        full.globalTable().set(name, f);
    }
};

TEST_F(LuaFunctions, EveryRuntimeFunctionTypeReceivesItsArguments) {
    define("onTable", &onTable);
    define("onTableInt", &onTableInt);
    define("onTableBool", &onTableBool);
    define("onTableText", &onTableText);
    define("onTableFloat", &onTableFloat);
    define("onStateTableText", &onStateTableText);
    define("onStateText", &onStateText);
    define("onStateTextNoexcept", &onStateTextNoexcept);
    define("onStateTextList", &onStateTextList);
    define("onState", &onState);
    define("onStateFloat", &onStateFloat);
    define("onStateTextBool", &onStateTextBool);
    define("onText", &onText);
    lua.doString(
        "local c = {name = 'Alice'}\n"
        "onTable(c) onTableInt(c, 2.7) onTableBool(c, true) onTableText(c, 'hi') onTableFloat(c, 0.5)\n"
        "onStateTableText(c, nil) onStateText('line') onStateTextNoexcept('q') onStateTextList('Go?', {'Yes', 'No'})\n"
        "onState() onStateFloat(2) onStateTextBool('boom', false) onText('p')");
    // 2.7 reaches the int parameter as 2, with the fraction cut off, and std::to_string writes six
    // decimals, so 0.5 reads 0.500000.
    EXPECT_EQ(calls,
              "table:Alice;int:2;bool:true;text:hi;float:0.500000;state:2:;say:line;quiet:q;ask:Go?,Yes,No;"
              "none;speed:2.000000;sfx:boom-;plain:p;");
    EXPECT_EQ(lua.top(), 0);
}

TEST_F(LuaFunctions, TheArgumentCountMustMatchExactly) {
    define("onState", &onState);
    // `return onState()` passes on whatever the call gives back, so a stray nil would show as a
    // stack depth of 1.
    lua.doString("return onState()");
    EXPECT_EQ(lua.top(), 0) << "a function of no result returns no value";
    // The LuaState* parameter is supplied by the binding and not counted, so onState expects 0
    // arguments from the script.
    EXPECT_EQ(errorOf(lua, "onState(1)"), std::string("Expected exactly 0 args, but was given 1.") + noDebug);
    define("add", &add);
    EXPECT_EQ(errorOf(lua, "add(1)"), std::string("Expected exactly 2 args, but was given 1.") + noDebug);
    EXPECT_EQ(errorOf(lua, "add(1, 2, 3)"), std::string("Expected exactly 2 args, but was given 3.") + noDebug);
    // The single record comes from the first, correct call; onState(1) was turned down before the
    // native ran.
    EXPECT_EQ(calls, "none;");
}

TEST_F(LuaFunctions, WrongKindsAreReportedForTheFirstFailingArgument) {
    define("onText", &onText);
    define("onTableBool", &onTableBool);
    define("onTableInt", &onTableInt);
    struct Case {
        const char* code;
        const char* message;
    };
    // 2^31 is 2147483648, one above the largest 32-bit int, and -2^31 - 1 is one below the
    // smallest. The text '3' is refused although Lua's own arithmetic would convert it. In
    // onTableBool(1, 'x') both arguments are wrong, and the message names index 1.
    const Case cases[] = {
        {"onText(5)", "Expected value at stack index 1 to be of type text but it is number"},
        {"onTableBool({}, nil)", "Expected value at stack index 2 to be of type boolean but it is nil"},
        {"onTableBool(1, 'x')", "Expected value at stack index 1 to be of type table but it is number"},
        {"onTableInt({}, '3')", "Expected value at stack index 2 to be of type number but it is text"},
        {"onTableInt({}, 2^31)", "Conversion positive overflow"},
        {"onTableInt({}, -2^31 - 1)", "Conversion negative overflow"},
        {"onTableInt({}, 0/0)", "Input was NaN"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(lua, c.code), c.message + std::string(noDebug)) << c.code;
    EXPECT_EQ(calls, "") << "no native ran with a failed conversion";
    // For a text parameter nil is accepted and becomes empty text, whereas nil for a boolean
    // failed above.
    lua.doString("onText(nil)");
    EXPECT_EQ(calls, "plain:;");
}

TEST_F(LuaFunctions, AThrowingNativeGivesItsMessageAndLuasTraceback) {
    define("thrower", &thrower);
    const std::string code =
        "local function caller()\n"
        "  expected = debug.traceback('X', 1); thrower('X')\n"
        "end\n"
        "caller()";
    const std::string message = errorOf(full, code);
    // The script stored this global before it called thrower, so it survives the error.
    full.getGlobal("expected");
    const std::string expected = full.get<std::string>(-1);
    EXPECT_EQ(message, expected);
    // Searching with rfind from position 0 can match only at the very start, so a result of 0
    // means that the message begins with this text.
    EXPECT_EQ(message.rfind("X\nstack traceback:\n\t[string \"local function caller()...\"]:2: in function 'caller'", 0),
              0u)
        << message;

    EXPECT_EQ(errorOf(lua, "thrower('X')"), std::string("X") + noDebug);
    define("throwsNonStandard", &throwsNonStandard);
    EXPECT_EQ(errorOf(lua, "throwsNonStandard()"), std::string("Unknown native exception") + noDebug);
}

TEST_F(LuaFunctions, EachTracebackFallbackForm) {
    define("thrower", &thrower);
    struct Case {
        const char* debug;
        std::string message;
    };
    // Each entry assigns the global `debug` anew, so the cases do not depend on their order. They
    // go from no table, through a table without the function, to a function that fails, returns a
    // table that cannot become text, or returns nil, for which the expected message is empty.
    const Case cases[] = {
        {"debug = nil", std::string("X") + noDebug},
        {"debug = {}", "X\n[Could not produce traceback: `traceback` does not exist in `debug` table]"},
        {"debug = {traceback = function() local x = nil; return x.y end}",
         "X\n[WARN] Traceback code failed: [string \"debug = {traceback = function() local x = nil...\"]:1: "
         "attempt to index local 'x' (a nil value)"},
        {"debug = {traceback = function() return {} end}",
         "X\n[WARN] Traceback code failed: assumeWontThrow failed: Expression did throw"},
        {"debug = {traceback = function() return nil end}", ""},
    };
    for (const Case& c : cases) {
        lua.doString(c.debug);
        EXPECT_EQ(errorOf(lua, "thrower('X')"), c.message) << c.debug;
        EXPECT_EQ(lua.top(), 0);
    }
}

TEST_F(LuaFunctions, ATableResultIsExactlyOneValueTheSameTable) {
    lastTable = LuaTable::makeNew(&lua);
    define("makeCharacter", &makeCharacter);
    lua.doString("return makeCharacter('Alice', 'models/alice')");
    ASSERT_EQ(lua.top(), 1);
    lastTable.push();
    // The call's result is in slot 1 and the held table in slot 2; a raw comparison tests identity
    // and runs no __eq.
    EXPECT_TRUE(lua.rawEqual(1, 2));
    const LuaTable returned = lua.get<LuaTable>(1);
    EXPECT_EQ(returned.get<std::string>("model"), "models/alice");
    lua.pop(2);

    // Made through the main state, returned into a coroutine.
    lua_State* co = lua_newthread(lua.handle());
    // This only wraps the coroutine. lua_newthread left the thread on the main stack, and that
    // slot keeps it from being collected during the test.
    LuaState scene(co);
    scene.loadString("local c = makeCharacter('Bob', 'models/bob') return c.name");
    ASSERT_EQ(lua_resume(co, nullptr, 0), LUA_OK);
    EXPECT_EQ(scene.get<std::string>(-1), "Bob");
    EXPECT_EQ(lua.top(), 1) << "only the thread is on the main stack";
}

TEST_F(LuaFunctions, DirectTrampolinesAndRegisteredTables) {
    // Here the functions are template arguments, fixed at compile time, whereas define() passes a
    // pointer at run time.
    lua.registerTable("scene", {luaNamed<&onText>("bg"), luaNamed<&onState>("popcg")});
    lua.registerFunction("sum", luaFunction<&add>);
    lua.doString("scene.bg('hall') scene.popcg() return sum(1.5, 2)");
    EXPECT_EQ(calls, "plain:hall;none;");
    EXPECT_EQ(lua.get<double>(-1), 3.5);
    lua.pop(1);
    lua.getGlobal("scene");
    lua_getupvalue(lua.handle(), -1, 1);
    EXPECT_EQ(lua.top(), 1) << "a direct trampoline has no upvalue";
    EXPECT_EQ(errorOf(lua, "scene.bg()"), std::string("Expected exactly 1 args, but was given 0.") + noDebug);
}

// --- Requests: yields and errors.

LuaState* seenState = nullptr;
lua_State* seenHandle = nullptr;

void pauseScene(LuaState* lua) {
    seenState = lua;
    // The raw handle is copied out so that the test can compare it with the coroutine after the
    // native has returned.
    seenHandle = lua->handle();
    lua->requestYield();
}
int yieldResult(LuaState* lua, int i) {
    // The request is made before the result exists. The yield happens after the return value has
    // been pushed, so the count of 1 covers it: step(4) yields 40.
    lua->requestYield(1);  // yields the result
    return i * 10;
}
// error() leaves by throwing a token that is no std::exception, so the first handler is passed
// over and the second one takes it. Swallowing the token does not cancel the request: the function
// runs to its end and the Lua error is raised afterwards.
void failWith(LuaState* lua, std::string text) {
    try {
        lua->error(text);
    } catch (const std::exception&) {
        calls += "caught as a std::exception;";
    } catch (...) {
        calls += "swallowed;";
    }
    calls += "returned;";
}
void failWithTop(LuaState* lua) {
    lua_createtable(lua->handle(), 0, 0);
    lua_pushstring(lua->handle(), "payload");
    lua_setfield(lua->handle(), -2, "what");
    // Without a text, error() raises the value on top of the stack. lua_setfield has popped the
    // string, so that value is the table {what = 'payload'}.
    lua->error();
}
void yieldTooMuch(LuaState* lua) { lua->requestYield(5); }
// The function goes on the stack first and its argument after it, as a Lua call needs. If the
// callback fails, call() does not return normally and no record is added.
void callBack(LuaState* lua, LuaFunc f, std::string argument) {
    f.push();
    lua->push(argument);
    lua->call(1, 1);
    calls += "back:" + lua->get<std::string>(-1) + ";";
}

class LuaRequests : public LuaFunctions {};

TEST_F(LuaRequests, AYieldingNativeIsResumedWithTheCallsResults) {
    define("pause", &pauseScene);
    lua_State* co = lua_newthread(lua.handle());
    LuaState scene(co);
    scene.loadString("result = pause() return result * 2");
    ASSERT_EQ(lua_resume(co, nullptr, 0), LUA_YIELD);
    EXPECT_EQ(seenHandle, co) << "the native sees the coroutine";
    EXPECT_EQ(lua_gettop(co), 0);
    // Values pushed before the resume become the results of pause(), so `result` is 21 and the
    // chunk returns 42.
    lua_pushinteger(co, 21);
    ASSERT_EQ(lua_resume(co, nullptr, 1), LUA_OK);
    EXPECT_EQ(lua_tointeger(co, -1), 42);
}

TEST_F(LuaRequests, AYieldCarriesTheTopValues) {
    define("step", &yieldResult);
    lua_State* co = lua_newthread(lua.handle());
    LuaState scene(co);
    scene.loadString("return step(4) + 1");
    ASSERT_EQ(lua_resume(co, nullptr, 0), LUA_YIELD);
    ASSERT_EQ(lua_gettop(co), 1);
    EXPECT_EQ(lua_tointeger(co, 1), 40);
    // The yielded 40 has to come off before the resume value goes on. step(4) then evaluates to 7,
    // so the chunk returns 7 + 1 = 8 and not 41.
    lua_settop(co, 0);
    lua_pushinteger(co, 7);
    ASSERT_EQ(lua_resume(co, nullptr, 1), LUA_OK);
    EXPECT_EQ(lua_tointeger(co, -1), 8);
}

TEST_F(LuaRequests, YieldsOutsideACoroutineOrBeyondTheStackAreLuaErrors) {
    define("pause", &pauseScene);
    // The main thread is no coroutine, so Lua's own yield refuses, and its message comes without
    // traceback text.
    EXPECT_EQ(errorOf(lua, "pause()"), "attempt to yield from outside a coroutine");
    define("yieldTooMuch", &yieldTooMuch);
    lua_State* co = lua_newthread(lua.handle());
    LuaState scene(co);
    scene.loadString("yieldTooMuch()");
    // An error in a coroutine ends the resume with a status and leaves the message on the
    // coroutine's stack, not on the main one.
    ASSERT_EQ(lua_resume(co, nullptr, 0), LUA_ERRRUN);
    EXPECT_EQ(scene.get<std::string>(-1), std::string("Cannot yield 5 values: the stack holds 0") + noDebug);
    EXPECT_THROW(lua.requestYield(), LuaException) << "not inside a native call";
}

TEST_F(LuaRequests, ErrorInsideANativeCallIsRaisedAfterItsScopeCloses) {
    define("failWith", &failWith);
    // A requested error gets the script position in front and no traceback text behind, unlike an
    // exception thrown by a native.
    EXPECT_EQ(errorOf(lua, "failWith('plain text')"), "[string \"failWith('plain text')\"]:1: plain text");
    EXPECT_EQ(calls, "swallowed;returned;") << "the token is not a std::exception, and the request stands";

    define("callBack", &callBack);
    lua.doString("callBack(function(s) return s .. '!' end, 'hello')");
    EXPECT_EQ(calls, "swallowed;returned;back:hello!;");
    EXPECT_EQ(errorOf(lua, "callBack(function(s) local y = nil; return y.z end, 'x')"),
              "[string \"callBack(function(s) local y = nil; return y....\"]:1: attempt to index local 'y' "
              "(a nil value)" +
                  std::string(noDebug))
        << "a call inside a native runs protected";

    define("failWithTop", &failWithTop);
    // pcall comes from the base library, so this needs `full`. The error value arrives as a table,
    // with its field intact.
    full.doString("local ok, e = pcall(failWithTop) return e.what");
    EXPECT_EQ(full.get<std::string>(-1), "payload");
}

}  // namespace
}  // namespace luaglue
