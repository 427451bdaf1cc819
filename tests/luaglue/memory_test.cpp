// Lua running out of memory in the middle of native calls and of the host's
// own table work: an interpreter whose allocator refuses everything past a
// budget, tried at every budget step. Each failure must end as a Lua error or
// a LuaException; no native frame is skipped (the asan configuration reports
// any leaked block at exit) and no registry entry is left behind.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "lua_test_support.hpp"
#include "luaglue/function_.hpp"
#include "luaglue/memory.hpp"

namespace luaglue {
namespace {

using test::liveRefs;

const std::string longText(200, 'x');

// Natives that allocate in Lua in each way a call can: taking a reference,
// pushing a text result, building a table, the error text, a raised text.
std::string greet(LuaTable who, std::string line) { return who.get<std::string>("name") + " says " + line + longText; }
LuaTable make(LuaState* lua, std::string name) {
    LuaTable t = LuaTable::makeNew(lua);
    t.set("name", name + longText);
    t.set(longText, name);
    t.set(1, longText);
    return t;
}
void fail(std::string what) { throw bind::Exception(what + longText); }
void raise(LuaState* lua, std::string what) { lua->error(what + longText); }
int callBack(LuaState* lua, LuaFunc f) {
    f.push();
    lua->push(longText);
    lua->call(1, 1);
    return static_cast<int>(lua->get<std::string>(-1).size());
}

class LuaOutOfMemory : public ::testing::Test {
protected:
    void SetUp() override {
        test::requireLua();
        raw_ = memory_.newState();
        ASSERT_NE(raw_, nullptr);
        luaL_requiref(raw_, "_G", luaopen_base, 1);  // pcall
        lua_settop(raw_, 0);
        lua = LuaState(raw_);
    }
    void TearDown() override {
        lua = LuaState();
        lua_close(raw_);
    }
    void unlimited() {
        memory_.setLimit(std::numeric_limits<std::size_t>::max());
        lua_gc(raw_, LUA_GCCOLLECT, 0);
    }

    LuaMemory memory_;
    lua_State* raw_ = nullptr;
    LuaState lua;
};

TEST_F(LuaOutOfMemory, NativeCallsFailAsLuaErrorsAtEveryBudget) {
    lua.globalTable().set("greet", &greet);
    lua.globalTable().set("make", &make);
    lua.globalTable().set("fail", &fail);
    lua.globalTable().set("raise", &raise);
    lua.globalTable().set("callBack", &callBack);
    lua.loadString(
        "local who = {name = 'Alice'}\n"
        "local line = greet(who, 'hello')\n"
        "local t = make('Bob')\n"
        "local n = callBack(function(s) return s .. s end)\n"
        "local ok1, e1 = pcall(fail, 'no')\n"
        "local ok2, e2 = pcall(raise, 'no')\n"
        "done = #line + #t.name + n + #e1 + #e2");
    const LuaFunc chunk = LuaFunc::makeRef(&lua);
    unlimited();
    const int refs = liveRefs(raw_);

    int completed = 0;
    int failed = 0;
    std::string last;
    for (std::size_t extra = 0; extra < 24000 && completed == 0; extra += 16) {
        chunk.push();
        memory_.setLimit(memory_.used() + extra);
        const LuaStatus status = lua.pcall(0, 0);
        unlimited();
        if (status == LuaStatus::ok) {
            ++completed;
        } else {
            ASSERT_TRUE(status == LuaStatus::memoryError || status == LuaStatus::runtimeError)
                << static_cast<int>(status);
            ++failed;
            last = lua.get<std::string>(-1);
            lua.pop(1);
        }
        ASSERT_EQ(lua.top(), 0) << "budget " << extra;
        ASSERT_EQ(liveRefs(raw_), refs) << "budget " << extra;
    }
    EXPECT_EQ(completed, 1) << "a large enough budget runs the chunk; the last failure: " << last;
    EXPECT_GT(failed, 50);
}

TEST_F(LuaOutOfMemory, HostTableWorkFailsAsLuaExceptions) {
    const int refs = liveRefs(raw_);
    int completed = 0;
    for (std::size_t extra = 0; extra < 24000 && completed == 0; extra += 16) {
        memory_.setLimit(memory_.used() + extra);
        try {
            const LuaTable t = LuaTable::makeNew(&lua);
            t.set("name", longText);
            t.set(longText, 1);
            lua.globalTable().set(longText, t);
            const LuaTable back = lua.globalTable().get<LuaTable>(longText);
            lua.push(longText);
            lua.pop(1);
            ++completed;
        } catch (const LuaException&) {
        }
        unlimited();
        lua.globalTable().set(longText, LuaNil{});
        lua_gc(raw_, LUA_GCCOLLECT, 0);
        ASSERT_EQ(lua.top(), 0) << "budget " << extra;
        ASSERT_EQ(liveRefs(raw_), refs) << "budget " << extra;
    }
    EXPECT_EQ(completed, 1);
}

}  // namespace
}  // namespace luaglue
