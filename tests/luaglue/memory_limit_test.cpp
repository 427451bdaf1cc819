// LuaMemory: an interpreter whose blocks are counted and refused past a
// limit. A script that grows without bound gets Lua's "not enough memory"
// error in its protected call, the count never passes the limit, a reserve
// opens room above it while it lives, and closing the interpreter gives every
// byte back.
#include <gtest/gtest.h>

#include <string>

#include "lua_test_support.hpp"
#include "luaglue/memory.hpp"
#include "luaglue/state.hpp"

namespace luaglue {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// Runs code in protected mode; Lua's status and its message.
std::pair<int, std::string> run(lua_State* L, const std::string& code) {
    int status = luaL_loadbufferx(L, code.data(), code.size(), "=test", "t");
    if (status == LUA_OK) status = lua_pcallk(L, 0, 0, 0, 0, nullptr);
    std::string message = status == LUA_OK ? "" : lua_tostring(L, -1);
    if (status != LUA_OK) lua_pop(L, 1);
    return {status, message};
}

class MemoryLimit : public ::testing::Test {
protected:
    void SetUp() override { test::requireLua(); }
};

// An interpreter under a limit, closed at the end of the scope, after which
// the account must be back at 0.
struct Limited {
    explicit Limited(std::size_t limit) : memory(limit), L(memory.newState()) {}
    ~Limited() {
        if (L != nullptr) lua_close(L);
        EXPECT_EQ(memory.used(), 0u);
    }
    LuaMemory memory;
    lua_State* L;
};

TEST_F(MemoryLimit, TheDefaultIsOneGibibyte) {
    EXPECT_EQ(defaultMemoryLimit, std::size_t{1} << 30);
    EXPECT_EQ(LuaMemory().limit(), defaultMemoryLimit);
}

TEST_F(MemoryLimit, GrowingWithoutBoundEndsInLuasMemoryErrorBelowTheLimit) {
    const std::vector<const char*> growers = {
        "local t, i = {}, 0 while true do i = i + 1 t[i] = i end",                  // an array
        "local t, i = {}, 0 while true do i = i + 1 t['k' .. i] = true end",          // a hash
        "local s = 'x' while true do s = s .. s end",                                // a string
        "grown = {} local i = 0 while true do i = i + 1 grown[i] = {i} end",         // a global
    };
    for (const char* code : growers) {
        SCOPED_TRACE(code);
        Limited limited(8 * MiB);
        LuaMemory& memory = limited.memory;
        lua_State* L = limited.L;
        ASSERT_NE(L, nullptr);
        const auto [status, message] = run(L, code);
        EXPECT_EQ(status, LUA_ERRMEM);
        EXPECT_EQ(message, "not enough memory");
        EXPECT_LE(memory.used(), memory.limit());
        // The interpreter is still usable: what the failed chunk held goes
        // with a collection.
        lua_pushnil(L);
        lua_setglobal(L, "grown");
        lua_gc(L, LUA_GCCOLLECT, 0);
        EXPECT_LT(memory.used(), MiB);
        EXPECT_EQ(run(L, "local t = {} for i = 1, 1000 do t[i] = i end").first, LUA_OK);
    }
}

TEST_F(MemoryLimit, AReserveOpensRoomAboveTheLimitWhileItLives) {
    Limited limited(4 * MiB);
    LuaMemory& memory = limited.memory;
    lua_State* L = limited.L;
    ASSERT_NE(L, nullptr);
    const std::string fill = "keep = {} local i = 0 while true do i = i + 1 keep[i] = i end";
    ASSERT_EQ(run(L, fill).first, LUA_ERRMEM);
    // Too full for a string of 1 MiB...
    const std::string big = "local s = 'x' for i = 1, 20 do s = s .. s end";
    EXPECT_EQ(run(L, big).first, LUA_ERRMEM);
    {
        LuaMemory::Reserve room(memory, 8 * MiB);
        EXPECT_EQ(run(L, big).first, LUA_OK);
        EXPECT_GT(memory.used(), memory.limit());
    }
    // ...and again once the reserve is gone.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(run(L, big).first, LUA_ERRMEM);
}

TEST_F(MemoryLimit, ALowerLimitStopsGrowthButLetsHeldBlocksShrinkAndGo) {
    Limited limited(64 * MiB);
    LuaMemory& memory = limited.memory;
    lua_State* L = limited.L;
    ASSERT_NE(L, nullptr);
    ASSERT_EQ(run(L, "keep = {} for i = 1, 200000 do keep[i] = i end").first, LUA_OK);
    const std::size_t held = memory.used();
    memory.setLimit(held / 2);
    EXPECT_EQ(run(L, "for i = 200001, 400000 do keep[i] = i end").first, LUA_ERRMEM);
    // Over the limit not even a chunk compiles; the host lets go of the table.
    EXPECT_EQ(run(L, "keep = nil").first, LUA_ERRMEM);
    lua_pushnil(L);
    lua_setglobal(L, "keep");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_LT(memory.used(), held / 2);
}

TEST_F(MemoryLimit, AStateThatCannotFitItsFirstBlocksIsNotMade) {
    LuaMemory memory(16);
    EXPECT_EQ(memory.newState(), nullptr);
    EXPECT_EQ(memory.used(), 0u);
}

TEST_F(MemoryLimit, TheStateHasNoStandardLibraryAndAPanicFunction) {
    Limited limited(defaultMemoryLimit);
    lua_State* L = limited.L;
    ASSERT_NE(L, nullptr);
    lua_getglobal(L, "print");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    // The panic function is installed: setting another returns it.
    EXPECT_NE(lua_atpanic(L, nullptr), nullptr);
}

}  // namespace
}  // namespace luaglue
