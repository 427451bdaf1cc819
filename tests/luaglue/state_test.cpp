// LuaState: ownership, chunks, traceback, the stack dump and the thin
// operations that raise Lua errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>

#include "lua_test_support.hpp"
#include "luaglue/state.hpp"

namespace luaglue {
namespace {

using test::LuaFixture;
using test::noDebug;

// Exercises the interpreter wrapper from ownership through running chunks, tracebacks and the
// stack dump to the thin stack operations. A state built from nullptr opens and owns an
// interpreter, while one built from a raw handle only refers to it. Chunks leave their results on
// the stack and failures arrive as exceptions, so tests check the stack depth after both, as a
// leftover value would shift later indices. The raw C functions near the end reach their state
// through a shared pointer that is set for one test.
static_assert(!std::is_copy_constructible_v<LuaState>, "an owning state must live in one place");
// An owning state changes hands only by a move, and a move that cannot throw cannot leave it half
// handed over.
static_assert(std::is_nothrow_move_constructible_v<LuaState>);
// With these bases a handler for LuaException also catches the three specific kinds, and one for
// bind::Exception catches them all.
static_assert(std::is_base_of_v<bind::Exception, LuaException>);
static_assert(std::is_base_of_v<LuaException, LuaTypeException>);
static_assert(std::is_base_of_v<LuaException, LuaArgumentException>);
static_assert(std::is_base_of_v<LuaException, LuaStackException>);

// --- Ownership.

int collected = 0;
// Has the signature of a Lua C function so that it can serve as __gc; the returned 0 means no
// results.
int countCollection(lua_State*) {
    ++collected;
    return 0;
}

// Leaves a userdata in the registry whose __gc counts: closing the
// interpreter runs it.
void plantCollectionProbe(lua_State* L) {
    lua_newuserdata(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcclosure(L, &countCollection, 0);
    // Lua 5.2 marks an object for finalization when its metatable is set, and only if __gc is
    // already there, so this field has to come before lua_setmetatable.
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    // The registry entry keeps the userdata reachable, so a collection cycle cannot run the
    // finalizer early and the count moves only when the interpreter closes.
    lua_setfield(L, LUA_REGISTRYINDEX, "probe");
}

TEST(LuaStateOwnership, AnOwningStateClosesItsInterpreterExactlyOnce) {
    test::requireLua();
    collected = 0;
    {
        LuaState first(nullptr);
        EXPECT_FALSE(first.isWrapper());
        plantCollectionProbe(first.handle());
        LuaState second(std::move(first));
        EXPECT_EQ(first.handle(), nullptr);
        LuaState third;
        third = std::move(second);
        EXPECT_EQ(second.handle(), nullptr);
        EXPECT_EQ(collected, 0);
    }
    // Ownership went from first to second by construction and to third by assignment. All three
    // are destroyed here, but only third still holds an interpreter, so the count is 1.
    EXPECT_EQ(collected, 1);
}

TEST(LuaStateOwnership, AssigningAWrapperOverAnOwningStateClosesTheOwnedInterpreter) {
    test::requireLua();
    collected = 0;
    lua_State* other = luaL_newstate();
    {
        LuaState owner(nullptr);
        plantCollectionProbe(owner.handle());
        // After this assignment nothing refers to the owned interpreter, so it has to be closed
        // right here, not at the end of the scope.
        owner = LuaState(other);
        EXPECT_EQ(collected, 1);
        EXPECT_TRUE(owner.isWrapper());
        EXPECT_EQ(owner.handle(), other);
    }
    // Destroying the wrapper left `other` open.
    lua_pushnumber(other, 4);
    EXPECT_EQ(lua_gettop(other), 1);
    lua_close(other);
}

TEST(LuaStateOwnership, TheGlobalTableAccessorFollowsAMove) {
    test::requireLua();
    LuaState first(nullptr);
    LuaState moved(std::move(first));
    moved.globalTable().set("answer", 42);
    // The accessor has to name the object that holds the interpreter now; a pointer kept from
    // before the move would lead to the emptied `first`.
    EXPECT_EQ(moved.globalTable().lua(), &moved);
    moved.doString("return answer");
    EXPECT_EQ(moved.get<int>(-1), 42);
}

TEST(LuaStateOwnership, ExceptionsRecordWhereTheyWereThrown) {
    // The + 1 names the next line, where the exception is built, so the two statements must stay
    // adjacent.
    const auto line = std::source_location::current().line() + 1;
    const LuaTypeException e("message");
    EXPECT_EQ(e.where().line(), line);
    EXPECT_STREQ(e.what(), "message");
}

// --- Chunks.

class LuaChunks : public LuaFixture {};

TEST_F(LuaChunks, DoStringLeavesEveryResultOnTheStack) {
    lua.doString("return 1, 'two'");
    ASSERT_EQ(lua.top(), 2);
    EXPECT_EQ(lua.get<int>(1), 1);
    EXPECT_EQ(lua.get<std::string>(2), "two");
}

TEST_F(LuaChunks, AnEnvironmentTableReceivesTheChunksGlobals) {
    LuaTable env = LuaTable::makeNew(&lua);
    env.set("base", 40);
    // The table stands in for the chunk's globals in both directions: base is read from it and x =
    // 40 + 2 is written to it, while the real global x stays nil.
    lua.doString("x = base + 2", env);
    EXPECT_EQ(lua.top(), 0);
    EXPECT_EQ(env.get<double>("x"), 42.0);
    lua.getGlobal("x");
    EXPECT_EQ(lua.type(-1), LuaValueKind::nil);
}

TEST_F(LuaChunks, ErrorsCarryLuasTextAndLeaveTheStackAsItWas) {
    // This value marks the depth before the failure, so the check below proves a return to 1 and
    // not just an emptied stack.
    lua.push(7);
    EXPECT_EQ(errorOf(lua, "local t = nil; t.x = 1"),
              "[string \"local t = nil; t.x = 1\"]:1: attempt to index local 't' (a nil value)");
    EXPECT_EQ(lua.top(), 1);
    EXPECT_EQ(errorOf(full, "error('boom')"), "[string \"error('boom')\"]:1: boom");
    EXPECT_EQ(full.top(), 0);
}

TEST_F(LuaChunks, AnErrorValueThatIsATableStaysOnTheStack) {
    try {
        // A table cannot become message text, so the conversion itself throws, and the error value
        // stays for the caller to inspect and pop.
        full.doString("error({})");
        FAIL() << "no exception";
    } catch (const LuaTypeException& e) {
        EXPECT_EQ(e.message(), "Expected value at stack index -1 to be of type text but it is table");
    }
    ASSERT_EQ(full.top(), 1);
    EXPECT_EQ(full.type(-1), LuaValueKind::table);
}

TEST_F(LuaChunks, ASyntaxErrorLeavesNothingOnTheStack) {
    try {
        lua.loadString("x = = 1");
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_EQ(e.message(), "[string \"x = = 1\"]:1: unexpected symbol near '='");
    }
    EXPECT_EQ(lua.top(), 0);
}

TEST_F(LuaChunks, PrecompiledChunksAreRefused) {
    // string.dump needs the string library, so the bytecode is made in `full` and then offered to
    // the bare state.
    full.doString("return string.dump(function() return 1 end)");
    const std::string bytecode = full.get<std::string>(-1);
    full.pop(1);
    // Precompiled Lua chunks begin with these four bytes, so this makes sure the refusal below is
    // tested on real bytecode.
    ASSERT_EQ(bytecode.substr(0, 4), "\x1bLua");
    EXPECT_EQ(errorOf(lua, bytecode), "attempt to load a binary chunk (mode is 't')");
    EXPECT_EQ(lua.top(), 0);

    const auto path = std::filesystem::temp_directory_path() / "luaglue_bytecode.luac";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // doFile opens it. Binary mode keeps the bytes from being translated.
    std::ofstream(path, std::ios::binary) << bytecode;
    try {
        lua.doFile(path.string());
        ADD_FAILURE() << "bytecode file ran";
    } catch (const LuaException& e) {
        EXPECT_EQ(e.message(), "attempt to load a binary chunk (mode is 't')");
    }
    std::filesystem::remove(path);
}

TEST_F(LuaChunks, ANulByteDoesNotCutAScriptShort) {
    // A NUL outside a string is a syntax error, not the end of the script.
    const std::string code("x = 1\0 x = 2", 12);
    // Cut at the NUL, the script would be a valid `x = 1` and the error text would be empty. The
    // explicit length of 12 (5 + 1 + 6 bytes) carries the NUL into the string.
    EXPECT_NE(errorOf(lua, code), "");
    // Inside a string it is an ordinary byte.
    lua.doString(std::string("s = 'a\0b'", 9));
    lua.getGlobal("s");
    EXPECT_EQ(lua.get<std::string>(-1), std::string("a\0b", 3));
}

TEST_F(LuaChunks, FilesRunWithTheirPathAsChunkName) {
    const auto path = std::filesystem::temp_directory_path() / "luaglue_chunk.lua";
    std::ofstream(path) << "y = 5\nreturn y * 2, missing.field\n";
    try {
        lua.doFile(path.string());
        ADD_FAILURE() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_EQ(e.message(), path.string() + ":2: attempt to index global 'missing' (a nil value)");
    }
    // Opening the path for output again truncates it, so nothing of the first script is left.
    std::ofstream(path) << "return 1 + 1\n";
    lua.doFile(path.string());
    EXPECT_EQ(lua.get<int>(-1), 2);
    lua.pop(1);

    LuaTable env = LuaTable::makeNew(&lua);
    std::ofstream(path) << "z = 3\n";
    lua.doFile(path.string(), env);
    EXPECT_EQ(lua.top(), 0);
    lua.getGlobal("z");
    EXPECT_EQ(lua.type(-1), LuaValueKind::nil);
    std::filesystem::remove(path);

    try {
        lua.loadFile("/nonexistent/luaglue.lua");
        ADD_FAILURE() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_EQ(e.message(), "cannot open /nonexistent/luaglue.lua: No such file or directory");
    }
}

// --- Traceback.

class LuaTraceback : public LuaFixture {};

TEST_F(LuaTraceback, ANonStringTopIsLeftAlone) {
    // Lua's API treats numbers as convertible to strings, so a number is the case that a looser
    // check would turn into text.
    lua.push(3.5);
    lua.traceback(2);
    ASSERT_EQ(lua.top(), 1);
    EXPECT_EQ(lua.get<double>(-1), 3.5);
}

TEST_F(LuaTraceback, WithoutTheDebugLibraryTheFallbackTextFollowsTheMessage) {
    lua.push("M");
    lua.traceback(2);
    ASSERT_EQ(lua.top(), 1);
    EXPECT_EQ(lua.get<std::string>(-1), std::string("M") + noDebug);

    lua.pop(1);
    lua.doString("debug = {}");
    lua.push("M");
    lua.traceback(2);
    EXPECT_EQ(lua.get<std::string>(-1),
              "M\n[Could not produce traceback: `traceback` does not exist in `debug` table]");
}

TEST_F(LuaTraceback, WithTheDebugLibraryLuasTracebackFollowsTheMessage) {
    full.push("M");
    full.traceback(1);
    EXPECT_EQ(full.get<std::string>(-1).rfind("M\nstack traceback:", 0), 0u);
}

TEST_F(LuaTraceback, FailuresInsideTheTracebackAreCaughtInProtectedMode) {
    // Level 0 keeps error() from adding a script position, so the message is exactly the given
    // text.
    full.doString("debug.traceback = function() error('no trace', 0) end");
    // A marker below the message: the depth of 1 at the end shows that the failed traceback
    // consumed "M" and left what was beneath it.
    full.push(1);
    full.push("M");
    try {
        full.traceback(2);
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_EQ(e.message(), "no trace");
    }
    EXPECT_EQ(full.top(), 1);

    // A global table whose __index fails, in the bare state.
    lua.doString("return function(t, k) local x = nil; return x.y end");
    LuaTable meta = LuaTable::makeNew(&lua);
    // The function is named by its stack slot, so it may be popped only after the metatable holds
    // it.
    meta.set("__index", LuaFuncWeak(&lua, -1));
    lua.pop(1);
    // The bare state has no global `debug`, so the traceback's lookup falls through to this
    // __index and fails there. That failure too has to come out as an exception.
    lua.globalTable().setMetatable(meta);
    lua.push("M");
    try {
        lua.traceback(2);
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_NE(e.message().find("attempt to index local 'x' (a nil value)"), std::string::npos) << e.message();
    }
    EXPECT_EQ(lua.top(), 0);
}

// --- Stack dump.

TEST_F(LuaFixture, PrintStackWritesOneLinePerSlot) {
    testing::internal::CaptureStdout();
    lua.printStack();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[LUA STACK]\n");

    lua.push(2.5);
    lua.push(nullptr);
    lua.push(true);
    lua.push("text");
    lua_createtable(lua.handle(), 0, 0);
    // The static type decides what is pushed: a plain nullptr became nil above, whereas a null
    // void* becomes a light userdata, printed as 0.
    lua.push(static_cast<void*>(nullptr));
    testing::internal::CaptureStdout();
    lua.printStack();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[LUA STACK]\n"
              "\t[1] \tNUM\t2.5\n"
              "\t[2] \tNIL\n"
              "\t[3] \tBOOL\ttrue\n"
              "\t[4] \tSTR\ttext\n"
              "\t[5] \tTABL\n"
              "\t[6] \tLIGHT\t0\n");
    // The dump only reads the stack: all six values are still there.
    EXPECT_EQ(lua.top(), 6);
}

// --- Thin operations that raise: used from raw C functions only, with the
// LuaState living outside the function's frame.

LuaState* rawState = nullptr;

// Uses the handle of rawState and ignores its own argument, so it works only when called on that
// state's thread. checkInt raises through Lua and does not return if the argument is no number;
// this frame holds no object whose destructor could be skipped.
int rawCheckInt(lua_State*) {
    lua_pushinteger(rawState->handle(), static_cast<lua_Integer>(rawState->checkInt(1) * 2));
    return 1;
}

// The default applies when the argument is absent: opt() gives 0.5 and opt(4) gives 4.
int rawOptNumber(lua_State*) {
    lua_pushnumber(rawState->handle(), rawState->optNumber(1, 0.5));
    return 1;
}

// error() leaves by raising a Lua error, so the end of this function is not reached and no result
// count is needed.
int rawError(lua_State*) { rawState->error("raw failure"); }

TEST_F(LuaFixture, CheckAndErrorOperationsRaiseInLuasOwnWay) {
    rawState = &lua;
    lua.registerFunction("twice", &rawCheckInt);
    lua.registerFunction("opt", &rawOptNumber);
    lua.registerFunction("fail", &rawError);
    lua.doString("return twice(21), opt(), opt(4)");
    EXPECT_EQ(lua.get<int>(1), 42);
    EXPECT_EQ(lua.get<double>(2), 0.5);
    EXPECT_EQ(lua.get<double>(3), 4.0);
    lua.pop(3);

    EXPECT_EQ(errorOf(lua, "twice('x')"),
              "[string \"twice('x')\"]:1: bad argument #1 to 'twice' (number expected, got string)");
    EXPECT_EQ(errorOf(lua, "fail()"), "[string \"fail()\"]:1: raw failure");
    // The fixture's state ends with the test, so the global must not go on pointing to it.
    rawState = nullptr;
}

TEST_F(LuaFixture, ThinOperationsMapOntoTheirApiCalls) {
    lua.push(1);
    lua.push(2);
    EXPECT_TRUE(lua.lessThan(1, 2));
    EXPECT_FALSE(lua.equal(1, 2));
    // Pushes a duplicate of slot 1, which makes the stack 1 2 1.
    lua.copy(1);
    EXPECT_TRUE(lua.rawEqual(1, 3));
    lua.insert(1);  // 1 1 2
    lua.remove(2);  // 1 2
    lua.push("x");
    lua.replace(1);  // x 2
    EXPECT_EQ(lua.get<std::string>(1), "x");
    lua.push("y");
    // Replaces all three values by one text; the number 2 in the middle is converted on the way.
    lua.concat(3);  // "x2y"
    EXPECT_EQ(lua.get<std::string>(-1), "x2y");
    lua.pop(1);
    EXPECT_EQ(lua.top(), 0);

    lua.doString("return {10, 20, 30}");
    EXPECT_EQ(lua.len(-1), 3u);
    lua.rawGet(-1, 2);
    EXPECT_EQ(lua.get<int>(-1), 20);
    lua.pop(1);
    lua.push(99);
    // The table is at -2 because 99 lies on top of it. The call stores t[4] and pops the value, so
    // the length goes from 3 to 4.
    lua.rawSet(-2, 4);
    EXPECT_EQ(lua.len(-1), 4u);
    lua.push("k");
    lua.push("v");
    // Without a number the key comes from the stack as well, so the table is one slot deeper, at
    // -3.
    lua.rawSet(-3);
    lua.push("k");
    // The key on top is replaced by the value found, so a single pop brings the stack back to the
    // table alone.
    lua.pushTable(-2);
    EXPECT_EQ(lua.get<std::string>(-1), "v");
    lua.pop(1);

    // With no metatable set, getMetatable gives an empty handle, while pushMetatable throws.
    EXPECT_FALSE(lua.getMetatable(-1));
    EXPECT_THROW(lua.pushMetatable(-1), LuaTypeException);
    LuaTable meta = LuaTable::makeNew(&lua);
    meta.push();
    lua.setMetatable(-2);
    EXPECT_EQ(lua.pushMetatable(-1).index(), -1);
    EXPECT_TRUE(lua.rawEqual(-1, meta.push()));
    lua.pop(2);
    // Unlike pushMetatable, this returns a handle with a registry reference and leaves the stack
    // as it was, so only the table from the script remains.
    EXPECT_EQ(lua.getMetatable(-1).registryRef() >= 0, true);
    EXPECT_EQ(lua.top(), 1);

    // The table is taken as the function to call; the error text replaces it on the stack.
    EXPECT_EQ(lua.pcall(0, 0), LuaStatus::runtimeError);  // calling a table
    EXPECT_EQ(lua.get<std::string>(-1), "attempt to call a table value");
}

}  // namespace
}  // namespace luaglue
