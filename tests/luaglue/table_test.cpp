// Table and function handles: registry references, weak and pseudo forms,
// and the table operations.
#include <gtest/gtest.h>

#include <string>

#include "lua_test_support.hpp"
#include "luaglue/function_.hpp"
#include "luaglue/table.hpp"

namespace luaglue {
namespace {

using test::liveRefs;

// Exercises the handles through which native code holds Lua tables and functions: counted registry
// references, weak handles that name a stack slot, and pseudo-index handles. The tests use the
// fixture's two states, the bare wrapper lua and the owning full, and look at the results both
// through the handles and through plain stack reads. Lifetime tests compare liveRefs before and
// after a scope. Operation tests compare the stack top, because a handle call has to put back
// whatever it pushed, also when it throws.
class LuaTables : public test::LuaFixture {};

TEST_F(LuaTables, CopiesShareOneReference) {
    LuaTable first = LuaTable::makeNew(&lua);
    {
        LuaTable second = first;
        EXPECT_EQ(first.useCount(), 2);
        EXPECT_EQ(second.registryRef(), first.registryRef());
        first.push();
        second.push();
        EXPECT_TRUE(lua.rawEqual(-1, -2));
        lua.pop(2);
    }
    EXPECT_EQ(first.useCount(), 1);
    first.set("still", "usable");
    EXPECT_EQ(first.get<std::string>("still"), "usable");

    first = first;  // self-assignment keeps the entry
    // Both handles already share one entry here, so the assignment must not release it on the way:
    // the count stays at 2 and the table is still writable.
    LuaTable alias = first;
    first = alias;
    EXPECT_EQ(first.useCount(), 2);
    first.set("k", 1);
    EXPECT_EQ(lua.top(), 0);
}

TEST_F(LuaTables, TheLastHandleReleasesTheRegistryEntryInOwningAndWrapperStates) {
    for (LuaState* state : {&full, &lua}) {
        const int before = liveRefs(state->handle());
        int ref = 0;
        {
            LuaTable t = LuaTable::makeNew(state);
            LuaFunc f = LuaFunc::makeNew(state, [](lua_State*) { return 0; });
            ref = t.registryRef();
            // The table and the function take one registry entry each.
            EXPECT_EQ(liveRefs(state->handle()), before + 2);
        }
        EXPECT_EQ(liveRefs(state->handle()), before) << (state->isWrapper() ? "wrapper" : "owning");
        // The freed number is handed out again.
        LuaTable again = LuaTable::makeNew(state);
        // Either the old number comes back, or another one does while just one entry more than
        // before is live. The check therefore doesn't depend on the order in which the numbers of
        // t and f are reused.
        EXPECT_TRUE(again.registryRef() == ref || liveRefs(state->handle()) == before + 1);
    }
}

TEST_F(LuaTables, ATableOutlivesTheWrapperItWasMadeThroughForItsRelease) {
    const int before = liveRefs(raw_);
    // Declared outside the block so that it still owns its entry after the wrapper is destroyed.
    LuaTable kept;
    {
        LuaState shortLived(raw_);
        kept = LuaTable::makeNew(&shortLived);
    }
    kept = LuaTable();  // released through the main thread, not the gone wrapper
    EXPECT_EQ(liveRefs(raw_), before);
}

TEST_F(LuaTables, SetGetAndMissingKeys) {
    LuaTable t = LuaTable::makeNew(&lua);
    t.set("name", "Alice");
    t["mood"] = std::string("calm");
    EXPECT_EQ(t.get<std::string>("name"), "Alice");
    EXPECT_EQ(t.get<std::string>("mood"), "calm");
    // A missing key is nil, and nil reads as empty text, so this read can't tell an absent key
    // from a stored empty string.
    EXPECT_EQ(t.get<std::string>("missing"), "");
    EXPECT_EQ(lua.top(), 0);
}

TEST_F(LuaTables, AFailedOperationPutsTheStackBack) {
    LuaTable t = LuaTable::makeNew(&lua);
    t.set("n", 5);
    // A value already on the stack makes the right top 1, which tells restoring the stack from
    // merely clearing it.
    lua.push(true);
    // The number is refused as text, although Lua itself would convert it.
    EXPECT_THROW((void)t.get<std::string>("n"), LuaTypeException);
    EXPECT_THROW(t.set(LuaNil{}, 1), LuaException);  // "table index is nil"
    EXPECT_EQ(lua.top(), 1);
}

TEST_F(LuaTables, FailingMetamethodsBecomeExceptions) {
    lua.doString(
        "local t = {}\n"
        "local meta = {__index = function() local x = nil; return x.y end,\n"
        "              __newindex = function() local x = nil; x.z = 1 end}\n"
        "return t, meta");
    // The chunk left t at index 1 and meta at index 2; this call pops meta and attaches it to t.
    lua_setmetatable(lua.handle(), 1);
    const LuaTable t = lua.get<LuaTable>(1);
    lua.pop(1);
    try {
        (void)t.get<std::string>("anything");
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_EQ(e.message(), "[string \"local t = {}...\"]:2: attempt to index local 'x' (a nil value)");
    }
    try {
        // __newindex runs because the key is still absent from t.
        t.set("anything", 1);
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_EQ(e.message(), "[string \"local t = {}...\"]:3: attempt to index local 'x' (a nil value)");
    }
    EXPECT_EQ(lua.top(), 0);
}

TEST_F(LuaTables, TryGetFindsOnlyTheWantedKind) {
    LuaTable t = LuaTable::makeNew(&lua);
    t.set("number", 3);
    lua.doString("return function() return 9 end");
    t.set("fn", LuaFuncWeak(&lua, -1));
    lua.pop(1);

    // Starts as true so that the false below has to come from tryGet.
    bool found = true;
    const LuaFunc none = t.tryGet<LuaFunc>("number", found);
    EXPECT_FALSE(found);
    EXPECT_FALSE(none);
    EXPECT_EQ(lua.top(), 0);

    const LuaFunc fn = t.tryGet<LuaFunc>("fn", found);
    ASSERT_TRUE(found);
    fn.push();
    EXPECT_EQ(lua.pcall(0, 1), LuaStatus::ok);
    EXPECT_EQ(lua.get<int>(-1), 9);
    lua.pop(1);

    (void)full.globalTable().tryGet<LuaTable>("debug", found);
    // The full state has a debug table and the bare one has none: an absent key is reported as not
    // found, like a value of the wrong kind, without an exception.
    EXPECT_TRUE(found);
    (void)lua.globalTable().tryGet<LuaTable>("debug", found);
    EXPECT_FALSE(found);
    EXPECT_EQ(lua.top(), 0);
}

TEST_F(LuaTables, LengthIsRawEvenWithALenMetamethod) {
    full.doString("return setmetatable({1, 2, 3}, {__len = function() return 99 end})");
    const LuaTable t = LuaTable::makeRef(&full);
    EXPECT_EQ(t.length(), 3u);
    // makeRef took the table off the stack when it made the reference.
    EXPECT_EQ(full.top(), 0);
}

TEST_F(LuaTables, AWeakTableAtTheTopKeepsNamingItsSlot) {
    lua.doString("return {}");
    const LuaTableWeak weak(&lua, -1);
    // The key and value pushed by set move the top, so the -1 given above has to be held as a
    // fixed position.
    weak.set("key", "value");
    ASSERT_EQ(lua.top(), 1);
    EXPECT_EQ(weak.get<std::string>("key"), "value");
    // Popping through a weak handle leaves the table in place: the lookup below still finds it at
    // index 1.
    EXPECT_NO_THROW(weak.pop());
    lua.push("key");
    lua.pushTable(1);
    EXPECT_EQ(lua.get<std::string>(-1), "value");

    try {
        LuaTableWeak wrong(&lua, -1);
        FAIL() << "a string slot made a weak table";
    } catch (const LuaTypeException& e) {
        EXPECT_EQ(e.message(), "Expected value at stack index -1 to be of type table but it is text");
    }
    EXPECT_THROW(LuaFuncWeak(&lua, 1), LuaTypeException);
}

TEST_F(LuaTables, MakeRefOfAnotherKindThrowsAndPopsNothing) {
    lua.push(4);
    try {
        (void)LuaTable::makeRef(&lua);
        FAIL() << "a number became a table";
    } catch (const LuaTypeException& e) {
        EXPECT_EQ(e.message(), "Expected value at stack index -1 to be of type table but it is number");
    }
    EXPECT_THROW((void)LuaFunc::makeRef(&lua), LuaTypeException);
    EXPECT_EQ(lua.top(), 1);

    const LuaTable t = LuaTable::makeNew(&lua);
    // pop checks the kind of the top value first, so the number stays where it is.
    EXPECT_THROW(t.pop(), LuaTypeException) << "the top is the number";
    t.push();
    EXPECT_NO_THROW(t.pop());
    EXPECT_EQ(lua.top(), 1);
    EXPECT_THROW(LuaTable().push(), LuaException);
}

TEST_F(LuaTables, PseudoIndicesAndTheGlobalTable) {
    const LuaTablePseudo registry(&lua, LUA_REGISTRYINDEX);
    registry.set("luaglue.test", "in the registry");
    // Read back through the C API to show that the handle wrote to the real registry.
    lua_getfield(lua.handle(), LUA_REGISTRYINDEX, "luaglue.test");
    EXPECT_EQ(lua.get<std::string>(-1), "in the registry");
    lua.pop(1);

    lua.globalTable().set("greeting", "hello");
    lua.doString("return greeting");
    EXPECT_EQ(lua.get<std::string>(-1), "hello");
    lua.pop(1);
    EXPECT_EQ(lua.globalTable().get<std::string>("greeting"), "hello");
    EXPECT_EQ(lua.top(), 0);
}

TEST_F(LuaTables, MetatablesAttachThroughEveryForm) {
    LuaTable meta = LuaTable::makeNew(&full);
    full.doString("return function(self, x) return x * 2 end");
    meta.set("__call", LuaFuncWeak(&full, -1));
    full.pop(1);
    LuaTable callable = LuaTable::makeNew(&full);
    callable.setMetatable(meta);
    full.globalTable().set("callable", callable);
    // Lua passes the called table as self, so 21 arrives as x and the result is 42.
    full.doString("return callable(21)");
    EXPECT_EQ(full.get<int>(-1), 42);
}

int sum(int a, int b) { return a + b; }

TEST_F(LuaTables, ANativeFunctionStoredInATableIsCallable) {
    LuaTable t = LuaTable::makeNew(&lua);
    t["sum"] = &sum;
    lua.globalTable().set("t", t);
    // Called with a dot, so no table is passed and the native function gets just 2 and 3.
    lua.doString("return t.sum(2, 3)");
    EXPECT_EQ(lua.get<int>(-1), 5);
}

}  // namespace
}  // namespace luaglue
