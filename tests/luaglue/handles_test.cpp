// Held handles used across the threads of one interpreter, kept past the
// native call that made them, and dropped after their interpreter closed;
// direct trampolines of inline functions.
#include <gtest/gtest.h>

#include <string>

#include "lua_test_support.hpp"
#include "luaglue/function_.hpp"

namespace luaglue {

// Inline functions of external linkage, in-class static member functions
// included: their direct trampolines must build in every configuration.
inline int twice(int n) { return 2 * n; }
struct HandlesTestScene {
    static std::string title(std::string name) { return "scenes/" + name; }
    static void hide(LuaTable self) { self.set("hidden", true); }
};

namespace {

using test::liveRefs;

// What a scene does: builds a character object with a metatable held from the
// main state, from inside a coroutine.
LuaTable characterMeta;
LuaTable keptCharacter;

LuaTable define(LuaState* lua, std::string name) {
    LuaTable character = LuaTable::makeNew(lua);
    character.set("name", name);
    character.setMetatable(characterMeta);
    return character;
}

void keep(LuaTable character) { keptCharacter = character; }
std::string keptName(LuaState* lua) {
    keptCharacter.set("seenBy", lua->top());
    return keptCharacter.get<std::string>("name");
}

std::string speak(LuaTable self, std::string text) { return self.get<std::string>("name") + ": " + text; }

// A finaliser of a native function that takes its table: it reads the table.
std::string finalisedNames;
void noteFinalised(LuaTable self) { finalisedNames += self.get<std::string>("name"); }

class LuaHandles : public test::LuaFixture {
protected:
    void TearDown() override {
        characterMeta = LuaTable();
        keptCharacter = LuaTable();
        test::LuaFixture::TearDown();
    }

    // A new coroutine of the main state, anchored in the registry.
    lua_State* newScene() {
        lua_State* co = lua_newthread(lua.handle());
        luaL_ref(lua.handle(), LUA_REGISTRYINDEX);
        return co;
    }
};

TEST_F(LuaHandles, AMetatableHeldFromTheMainStateAttachesInACoroutine) {
    characterMeta = LuaTable::makeNew(&lua);
    characterMeta.set("__index", characterMeta);
    characterMeta.set("speak", &speak);
    lua.globalTable().set("define", &define);

    lua_State* co = newScene();
    LuaState scene(co);
    scene.loadString("local alice = define('Alice') return alice:speak('hello'), alice");
    ASSERT_EQ(lua_resume(co, nullptr, 0), LUA_OK) << scene.get<std::string>(-1);
    EXPECT_EQ(lua.top(), 0) << "nothing left on the main stack";
    ASSERT_EQ(lua_gettop(co), 2);
    EXPECT_EQ(scene.get<std::string>(1), "Alice: hello");
    ASSERT_EQ(lua_getmetatable(co, 2), 1);
    EXPECT_FALSE(lua_rawequal(co, -1, 2)) << "the table is not its own metatable";
    lua_settop(co, 0);

    // The same through the coroutine's own state, from the host.
    const LuaTable bob = LuaTable::makeNew(&scene);
    bob.set("name", "Bob");
    bob.setMetatable(characterMeta);
    EXPECT_EQ(lua_gettop(co), 0);
    EXPECT_EQ(lua.top(), 0);
    EXPECT_EQ(bob.get<std::string>("name"), "Bob");
    bob.push();
    ASSERT_EQ(lua_getmetatable(co, -1), 1);
    characterMeta.push();
    lua_xmove(lua.handle(), co, 1);
    EXPECT_TRUE(lua_rawequal(co, -1, -2)) << "the metatable is the held one";
}

TEST_F(LuaHandles, AnEnvironmentHeldFromTheMainStateRunsAChunkInACoroutine) {
    const LuaTable env = LuaTable::makeNew(&lua);
    env.set("greeting", "hi");
    lua_State* co = newScene();
    LuaState scene(co);
    scene.doString("answer = greeting .. '!'", env);
    EXPECT_EQ(env.get<std::string>("answer"), "hi!");
    EXPECT_EQ(lua.top(), 0);
    EXPECT_EQ(lua_gettop(co), 0);
}

TEST_F(LuaHandles, AHandleFromAnotherInterpreterIsRefused) {
    const LuaTable foreign = LuaTable::makeNew(&full);
    const LuaTable own = LuaTable::makeNew(&lua);
    EXPECT_THROW(own.setMetatable(foreign), LuaException);
    EXPECT_THROW(lua.doString("x = 1", foreign), LuaException);
    EXPECT_EQ(lua.top(), 0);
    EXPECT_EQ(full.top(), 0);
}

TEST_F(LuaHandles, ATableArgumentKeptPastItsCallStaysUsable) {
    lua.globalTable().set("keep", &keep);
    lua_State* co = newScene();
    LuaState scene(co);
    scene.loadString("keep({name = 'Carol'})");
    ASSERT_EQ(lua_resume(co, nullptr, 0), LUA_OK);
    // The wrapper state of that call is gone; the handle works on.
    ASSERT_TRUE(keptCharacter);
    EXPECT_EQ(keptCharacter.get<std::string>("name"), "Carol");
    keptCharacter.set("mood", "happy");
    EXPECT_EQ(keptCharacter.get<std::string>("mood"), "happy");
    EXPECT_EQ(keptCharacter.lua()->handle(), lua.handle()) << "it works through the main thread now";

    // Used again inside a later call in another coroutine.
    lua.globalTable().set("keptName", &keptName);
    lua_State* next = newScene();
    LuaState nextScene(next);
    nextScene.loadString("return keptName()");
    ASSERT_EQ(lua_resume(next, nullptr, 0), LUA_OK) << nextScene.get<std::string>(-1);
    EXPECT_EQ(nextScene.get<std::string>(-1), "Carol");
    EXPECT_EQ(keptCharacter.get<int>("seenBy"), 0);
    EXPECT_EQ(lua.top(), 0);
    const int before = liveRefs(raw_);
    keptCharacter = LuaTable();
    EXPECT_EQ(liveRefs(raw_), before - 1);
}

TEST_F(LuaHandles, HandlesDroppedAfterTheirInterpreterClosedDoNothing) {
    LuaTable table;
    LuaFunc func;
    {
        LuaState owner(nullptr);
        table = LuaTable::makeNew(&owner);
        owner.doString("return function() end");
        func = owner.get<LuaFunc>(-1);
    }
    EXPECT_TRUE(table);
    EXPECT_THROW(table.get<std::string>("x"), LuaException) << "using one is an error";
    EXPECT_THROW(func.push(), LuaException);
    table = LuaTable();  // releases nothing in the closed interpreter
    func = LuaFunc();

    // Also for an interpreter closed directly, behind a wrapper.
    lua_State* raw = luaL_newstate();
    LuaState wrapper(raw);
    LuaTable held = LuaTable::makeNew(&wrapper);
    lua_close(raw);
    held = LuaTable();
}

// lua_close runs the finalisers, the one that marks the interpreter closed
// among them; a handle made by a later finaliser (or by the first native call
// the interpreter ever sees) is still usable in it and leaks nothing (the
// asan configuration reports a leaked block at exit).
TEST_F(LuaHandles, ANativeTakingATableRunAsAFinaliserInsideLuaCloseLeaksNothing) {
    const struct {
        const char* script;
        const char* finalised;
    } cases[] = {
        // The interpreter's first handle is made during lua_close.
        {"setmetatable({name = 'a'}, {__gc = noteFinalised})", "a"},
        // A handle made before: the interpreter's record is marked closed
        // before the finaliser runs.
        {"setmetatable({name = 'a'}, {__gc = noteFinalised}) noteFinalised({name = 'b'})", "ba"},
        // A handle still held when the interpreter closes.
        {"setmetatable({name = 'a'}, {__gc = noteFinalised}) keep({name = 'c'})", "a"},
    };
    for (const auto& c : cases) {
        finalisedNames.clear();
        {
            LuaState owner(nullptr);
            owner.registerFunction("noteFinalised", luaFunction<&noteFinalised>);
            owner.registerFunction("keep", luaFunction<&keep>);
            owner.doString(c.script);
        }
        EXPECT_EQ(finalisedNames, c.finalised) << c.script;
        keptCharacter = LuaTable();
    }
}

TEST_F(LuaHandles, DirectTrampolinesOfInlineAndStaticMemberFunctions) {
    lua.registerTable("scene", {luaNamed<&twice>("twice"), luaNamed<&HandlesTestScene::title>("title"),
                                luaNamed<&HandlesTestScene::hide>("hide")});
    lua.registerFunction("double", luaFunction<&twice>);
    lua.doString("local t = {} scene.hide(t) return scene.twice(4), double(5), scene.title('hall'), t.hidden");
    EXPECT_EQ(lua.get<int>(1), 8);
    EXPECT_EQ(lua.get<int>(2), 10);
    EXPECT_EQ(lua.get<std::string>(3), "scenes/hall");
    EXPECT_TRUE(lua.get<bool>(4));
}

}  // namespace
}  // namespace luaglue
