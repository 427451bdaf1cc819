// Many yields and many errors through the trampoline: under the asan
// configuration (leak detection on) a native frame skipped by a non-local
// exit would leak the heap buffers of its long strings, and a reference not
// released would stay in the registry.
#include <gtest/gtest.h>

#include <string>

#include "lua_test_support.hpp"
#include "luaglue/function_.hpp"

namespace luaglue {
namespace {

using test::liveRefs;

constexpr int rounds = 10000;
const std::string longLine = "a scene line long enough to live on the heap rather than in a small buffer";

int step(LuaState* lua, int i, std::string line, LuaTable who) {
    if (line != longLine) throw bind::Exception("line arrived damaged");
    if (who.get<std::string>("name") != "Alice, who has a long name as well") throw bind::Exception("who?");
    lua->requestYield(1);
    return i;
}

void fail(std::string message, LuaTable) { throw bind::Exception(message + " (and some more text)"); }

int method(LuaTable self, int n) { return static_cast<int>(self.get<std::string>("name").size()) + n; }

class LuaStress : public test::LuaFixture {};

TEST_F(LuaStress, TenThousandYieldsResumedWithValues) {
    lua.globalTable().set("step", &step);
    lua.globalTable().set("line", longLine);
    const int refsBefore = liveRefs(raw_);

    lua_State* co = lua_newthread(lua.handle());  // stays on the main stack, out of the collector's reach
    LuaState scene(co);
    scene.loadString(
        "local who = {name = 'Alice, who has a long name as well'}\n"
        "local total = 0\n"
        "for i = 1, " + std::to_string(rounds) + " do total = total + step(i, line, who) end\n"
        "return total");
    int status = lua_resume(co, nullptr, 0);
    int yields = 0;
    while (status == LUA_YIELD) {
        ++yields;
        ASSERT_EQ(lua_gettop(co), 1);
        const lua_Integer i = lua_tointeger(co, 1);
        lua_settop(co, 0);
        lua_pushinteger(co, i * 2);
        status = lua_resume(co, nullptr, 1);
    }
    ASSERT_EQ(status, LUA_OK) << scene.get<std::string>(-1);
    EXPECT_EQ(yields, rounds);
    EXPECT_EQ(lua_tointeger(co, -1), static_cast<lua_Integer>(rounds) * (rounds + 1));
    EXPECT_EQ(liveRefs(raw_), refsBefore);
}

TEST_F(LuaStress, TenThousandNativeErrors) {
    // Caught by Lua's pcall in the owning state...
    full.globalTable().set("fail", &fail);
    const int fullRefs = liveRefs(full.handle());
    full.doString(
        "local caught = 0\n"
        "for i = 1, " + std::to_string(rounds) + " do\n"
        "  local ok, e = pcall(fail, 'a failure message that needs heap memory ' .. i, {})\n"
        "  if not ok and e:find('(and some more text)\\nstack traceback:', 1, true) then caught = caught + 1 end\n"
        "end\n"
        "return caught");
    EXPECT_EQ(full.get<int>(-1), rounds);
    full.pop(1);
    EXPECT_EQ(liveRefs(full.handle()), fullRefs);

    // ...and by the host in the bare state.
    lua.globalTable().set("fail", &fail);
    const int bareRefs = liveRefs(raw_);
    lua.loadString("fail('a failure message that needs heap memory', {})");
    const LuaFunc chunk = LuaFunc::makeRef(&lua);
    int caught = 0;
    for (int i = 0; i < rounds; ++i) {
        chunk.push();
        if (lua.pcall(0, 0) == LuaStatus::runtimeError) {
            caught += lua.get<std::string>(-1) == "a failure message that needs heap memory (and some more text)" +
                                                      std::string(test::noDebug);
            lua.pop(1);
        }
    }
    EXPECT_EQ(caught, rounds);
    EXPECT_EQ(lua.top(), 0);
    EXPECT_EQ(liveRefs(raw_), bareRefs + 1);  // the chunk's own reference
}

TEST_F(LuaStress, MethodCallsInAWrapperStateLeaveNoRegistryEntries) {
    LuaTable character = LuaTable::makeNew(&lua);
    character.set("name", "Alice");
    character.set("measure", &method);
    lua.globalTable().set("alice", character);
    const int before = liveRefs(raw_);
    lua.doString("local n = 0 for i = 1, " + std::to_string(rounds) + " do n = alice:measure(1) end return n");
    EXPECT_EQ(lua.get<int>(-1), 6);
    EXPECT_EQ(liveRefs(raw_), before);
}

}  // namespace
}  // namespace luaglue
