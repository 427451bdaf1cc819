// Character objects in the story's Lua, against an in-memory resource set:
// define and the table it returns, every method's arguments and effect, the
// character found again by name, lines spoken through the table, and what
// happens once the character is gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bind/exception.hpp"
#include "runtime/elements/character.hpp"
#include "runtime/elements/dialogue.hpp"
#include "runtime/scripting/characters.hpp"
#include "runtime/scripting/scripting.hpp"
#include "runtime/state.hpp"
#include "runtime/runtime_test_support.hpp"
#include "luaglue/lua_test_support.hpp"
#include "suvela2d/core/nodes/uuid.hpp"

using namespace ov::runtime;
using namespace ov::runtime::test;

namespace {

class CharacterApiTest : public testing::Test {
protected:
    // The seams are adjusted before ovRuntimeStart because they are moved into it. The random seam
    // captures this, so the runtime has to be released while the fixture still exists, which
    // TearDown does.
    void SetUp() override {
        RuntimeSeams seams = RuntimeSeams::engine();
        // The map is still empty here: run adds its scene later, so files are looked up when they
        // are asked for.
        serveFiles(seams, files);
        seams.packageCount = [] { return 1; };
        seams.clock = [] { return 0.0; };
        seams.random = [this] { return draws.empty() ? 0u : next(); };
        ovRuntimeStart(std::move(seams));
        ovLuaInit();
        // Calling a character object speaks through this renderer, so it has to exist before a
        // scene does that.
        ovRuntime().ovText = std::make_unique<DialogueRenderer>();
    }
    void TearDown() override { ovRuntimeRelease(); }

    // Takes the oldest queued draw. The queue must not be empty; the random seam checks that first
    // and gives 0 otherwise.
    std::uint32_t next() {
        const std::uint32_t r = draws.front();
        draws.erase(draws.begin());
        return r;
    }

    lua_State* L() { return ovRuntime().luaMain; }
    DialogueRenderer& text() { return ovRuntime().text(); }
    std::map<std::string, Character>& characters() { return ovRuntime().ovCharacters; }
    // at throws for an unknown name, whereas operator[] would quietly add an empty character and
    // spoil the counts.
    Character& character(const std::string& name) { return characters().at(name); }

    // Runs the code as a scene, capturing what is logged meanwhile.
    std::string run(const std::string& code) {
        files["scenes/test"] = code;
        return logOf([] { ovExecuteScene("test"); });
    }
    std::string resume() {
        testing::internal::CaptureStderr();
        ovResumeScene();
        return testing::internal::GetCapturedStderr();
    }
    // _STORE[key] as text ("nil" when unset).
    std::string stored(const char* key) {
        lua_getglobal(L(), "_STORE");
        lua_getfield(L(), -1, key);
        std::string out = lua_isnil(L(), -1)       ? "nil"
                          : lua_isboolean(L(), -1) ? (lua_toboolean(L(), -1) ? "true" : "false")
                                                   : lua_tostring(L(), -1);
        lua_pop(L(), 2);
        return out;
    }

    Files files;
    // Random draws in the order they are to be used.
    std::vector<std::uint32_t> draws;
};

TEST_F(CharacterApiTest, DefineStoresAFreshCharacterAndReturnsItsObject) {
    draws = {0xFFFFFFFFu, 7u};  // the first draw is rejected: 3 + 7 mod 3
    const std::string log = run(
        "a = define('Alice', 'chars/none')\n"
        "_STORE.name = a.name\n");
    EXPECT_EQ(errorLines(log).size(), 0u) << log;
    EXPECT_EQ(stored("name"), "Alice");
    // The name and the eight methods, and a metatable with __call alone.
    lua_getglobal(L(), "a");
    std::vector<std::string> keys;
    // A nil key starts the traversal. In each round lua_next replaces the key with the next key
    // and its value, so the loop pops the value alone and keeps the key for the following call.
    lua_pushnil(L());
    while (lua_next(L(), -2) != 0) {
        keys.push_back(lua_tostring(L(), -2));
        if (keys.back() != "name") {
            EXPECT_EQ(lua_type(L(), -1), LUA_TFUNCTION) << keys.back();
        }
        lua_pop(L(), 1);
    }
    // lua_next promises no order, so the names are sorted before they are compared.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"destroy", "expr", "forcetalk", "hide", "jump", "look", "move", "name",
                                              "show"}));
    ASSERT_EQ(lua_getmetatable(L(), -1), 1);
    lua_getfield(L(), -1, "__call");
    EXPECT_EQ(lua_type(L(), -1), LUA_TFUNCTION);
    // Drops the __call function, the metatable and the object.
    lua_pop(L(), 3);
    ASSERT_EQ(characters().count("Alice"), 1u);
    const Character& a = character("Alice");
    EXPECT_EQ(a.name, "Alice");
    EXPECT_EQ(a.model, "chars/none");
    // 7 mod 3 is 1, which gives 4. The rejected 0xFFFFFFFF is a multiple of 3 and would have given
    // 3, so the value shows which draw was used.
    EXPECT_EQ(a.blinkTime, 4.0f);
    EXPECT_EQ(a.puppet, nullptr);
    EXPECT_FALSE(a.visible);
    // No package holds the model: no puppet and no loading line.
    EXPECT_EQ(log.find("Loading model"), std::string::npos) << log;
}

TEST_F(CharacterApiTest, MethodsChangeTheCharacterFoundByName) {
    run("a = define('Alice', 'm')\n"
        "a:show() a:move(2) a:forcetalk(true) a:jump(3.5) a:expr('surprised') a:look(0)\n");
    Character& c = character("Alice");
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(c.position, 2);
    EXPECT_TRUE(c.forcetalk);
    EXPECT_EQ(c.jump, 3.5f);
    EXPECT_EQ(c.mouthRest.x, -1.0f);
    EXPECT_EQ(c.mouthRest.y, 1.0f);
    EXPECT_EQ(c.eyebrowTarget, -1.0f);
    // The second scene reaches the same object through the global a, and c still refers to the
    // same map entry.
    run("a:hide() a:forcetalk(false) a:move(-7)");
    EXPECT_FALSE(c.visible);
    EXPECT_FALSE(c.forcetalk);
    // Slots are not clamped, and negative ones are kept.
    EXPECT_EQ(c.position, -7);
}

TEST_F(CharacterApiTest, LookSetsHeadAndBodyTargetsAndOtherDirectionsChangeNothing) {
    struct Case {
        const char* arg;
        svmath::vec2 head, body;
    };
    // The directions 3 and -1 expect the starting values set in the loop, while 2.9 is cut to 2.
    const std::vector<Case> cases{
        {"0", {-1, 0}, {-1, 1}}, {"1", {0, 0}, {0, 0}}, {"2", {1, 0}, {1, 1}},
        {"3", {0.25f, 0.5f}, {0.75f, 1}}, {"-1", {0.25f, 0.5f}, {0.75f, 1}}, {"2.9", {1, 0}, {1, 1}},
    };
    run("a = define('Alice', 'm')");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.arg);
        Character& c = character("Alice");
        // Starting values that none of the directions 0, 1 and 2 sets, so an untouched target can
        // be told from a changed one.
        c.headTarget = svmath::vec2(0.25f, 0.5f);
        c.bodyTarget = svmath::vec2(0.75f, 1);
        EXPECT_EQ(errorLines(run(std::string("a:look(") + k.arg + ")")).size(), 0u);
        EXPECT_EQ(c.headTarget.x, k.head.x);
        EXPECT_EQ(c.headTarget.y, k.head.y);
        EXPECT_EQ(c.bodyTarget.x, k.body.x);
        EXPECT_EQ(c.bodyTarget.y, k.body.y);
    }
}

TEST_F(CharacterApiTest, MoveTakesAnyIntegerSlot) {
    run("a = define('Alice', 'm')");
    // 1.75 is cut to 1; the other slots arrive as written.
    for (const auto& [arg, slot] : std::vector<std::pair<const char*, int>>{{"0", 0}, {"1", 1}, {"2", 2}, {"5", 5}, {"-3", -3}, {"1.75", 1}}) {
        SCOPED_TRACE(arg);
        run(std::string("a:move(") + arg + ")");
        EXPECT_EQ(character("Alice").position, slot);
    }
}

TEST_F(CharacterApiTest, EveryMethodChecksItsArguments) {
    struct Case {
        const char* code;
        std::string message;
    };
    const std::string type = "Expected value at stack index ";
    // The object counts as an argument in a colon call and in a call of the object itself:
    // a:move() gives 1 of the 2 wanted, and a:hide(1) gives 2 where 1 is wanted. For the same
    // reason the first written argument is at stack index 2.
    const auto count = [](int want, int given) {
        return "Expected exactly " + std::to_string(want) + " args, but was given " + std::to_string(given) + ".";
    };
    const std::vector<Case> cases{
        {"define('x')", count(2, 1)},
        {"define('x', 5)", type + "2 to be of type text but it is number"},
        {"define({}, 'm')", type + "1 to be of type text but it is table"},
        {"a.hide()", count(1, 0)},
        {"a:hide(1)", count(1, 2)},
        {"a.show(5)", type + "1 to be of type table but it is number"},
        {"a.destroy('a')", type + "1 to be of type table but it is text"},
        {"a:move()", count(2, 1)},
        {"a:move('left')", type + "2 to be of type number but it is text"},
        {"a:look(true)", type + "2 to be of type number but it is boolean"},
        {"a:look(1, 2)", count(2, 3)},
        {"a:forcetalk(1)", type + "2 to be of type boolean but it is number"},
        {"a:forcetalk(nil)", type + "2 to be of type boolean but it is nil"},
        {"a:expr(5)", type + "2 to be of type text but it is number"},
        {"a:expr()", count(2, 1)},
        {"a:jump('high')", type + "2 to be of type number but it is text"},
        {"a()", count(2, 1)},
        {"a(5)", type + "2 to be of type text but it is number"},
        {"a('x', 'y')", count(2, 3)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        // Alice is defined afresh for each case, so a case does not depend on what the one before
        // it did.
        const std::string log = run(std::string("a = define('Alice', 'm')\n") + k.code + "\n_STORE.after = true");
        const auto errors = errorLines(log);
        ASSERT_EQ(errors.size(), 1u) << log;
        EXPECT_NE(log.find("[Runtime] error: " + k.message + noTraceback), std::string::npos) << log;
        // The error ended the scene before its last statement could run.
        EXPECT_EQ(stored("after"), "nil");
    }
}

TEST_F(CharacterApiTest, AnUnknownExpressionIsLoggedUnderItsTagAndTheSceneGoesOn) {
    const std::string log = run("a = define('Alice', 'm')\na:expr('happy')\na:expr('Neutral')\n_STORE.after = true");
    // The tag holds the character's name and the method. Unlike an argument of the wrong type, an
    // unknown name does not end the scene.
    EXPECT_EQ(errorLines(log), std::vector<std::string>{"[Alice->expr] error: Unknown expression"});
    EXPECT_EQ(stored("after"), "true");
    EXPECT_EQ(character("Alice").mouthRest.x, 1.0f);  // still happy
}

TEST_F(CharacterApiTest, CallingTheObjectSpeaksTheLineJumpsAndWaits) {
    run("a = define('Alice', 'm')\na('Hello there')\n_STORE.after = true");
    // The call suspends the scene inside the line, so the statement after it runs only once the
    // scene is resumed.
    EXPECT_TRUE(ovSceneSuspended());
    EXPECT_EQ(text().getSpeaker(), "Alice");
    EXPECT_EQ(text().text(), U"Hello there");
    // Speaking sets the jump by itself; the scene never calls a:jump.
    EXPECT_EQ(character("Alice").jump, 8.0f);
    EXPECT_EQ(stored("after"), "nil");
    EXPECT_EQ(resume(), "");
    EXPECT_EQ(stored("after"), "true");
}

TEST_F(CharacterApiTest, ASecondDefineReplacesTheCharacterAndTheOldObjectDrivesTheNewOne) {
    run("old = define('Alice', 'first')\nold:show() old:move(2) old:jump(1)\n"
        "new = define('Alice', 'second')\nold:move(0)\n_STORE.same = old.name == new.name");
    ASSERT_EQ(characters().size(), 1u);
    const Character& c = character("Alice");
    EXPECT_EQ(c.model, "second");
    EXPECT_FALSE(c.visible);  // every field fresh
    EXPECT_EQ(c.jump, 0.0f);
    // Set through old after the second define: the earlier move to 2 went to the first Alice.
    EXPECT_EQ(c.position, 0);
    run("old:show() old:jump(2)");
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(c.jump, 2.0f);
}

TEST_F(CharacterApiTest, ADestroyedCharacterIsLoggedByTheCatchingMethodsAndRaisedByTheOthers) {
    const std::string log =
        run("a = define('Alice', 'm')\na:destroy()\n"
            "a:hide() a:show() a:destroy() a:move(1) a:look(1) a:expr('sad') a('Hi?')\n_STORE.after = true");
    EXPECT_EQ(characters().count("Alice"), 0u);
    EXPECT_EQ(stored("after"), "true");
    EXPECT_FALSE(ovSceneSuspended());  // the line was not spoken
    std::vector<std::string> expected;
    // One line per call, in the order of the calls in the scene.
    for (const char* m : {"hide", "show", "destroy", "move", "look", "expr", "__call"})
        expected.push_back(std::string("[Alice->") + m + "] error: No character named 'Alice'");
    EXPECT_EQ(errorLines(log), expected);

    // These two let the failed lookup reach the scene, which ends with a runtime error that has no
    // [Alice->...] tag.
    for (const char* code : {"a:forcetalk(true)", "a:jump(2)"}) {
        SCOPED_TRACE(code);
        const std::string failed = run(std::string(code) + "\n_STORE.raised = true");
        EXPECT_NE(failed.find("[Runtime] error: No character named 'Alice'" + std::string(noTraceback)),
                  std::string::npos)
            << failed;
    }
    // A table whose name was changed finds no character either.
    run("b = define('Bob', 'm')\nb.name = 'Robert'\nb:show()");
    // The lookup used 'Robert', so Bob, still stored under his own name, was not shown.
    EXPECT_FALSE(character("Bob").visible);
}

TEST_F(CharacterApiTest, MethodCallsLeaveNoRegistryReferenceBehind) {
    run("a = define('Alice', 'm')");
    // Measured after define, so references held by the object itself are part of the baseline.
    const int before = luaglue::test::liveRefs(L());
    // 200 rounds of seven calls make 1400, so even one reference left per call would stand out. i
    // % 3 stays within 0 to 2, the directions look knows.
    run("for i = 1, 200 do a:show() a:hide() a:move(i % 3) a:look(i % 3) a:expr('happy') a:jump(1) "
        "a:forcetalk(false) end");
    EXPECT_EQ(luaglue::test::liveRefs(L()), before);
    run("a('line')");
    // The spoken line leaves its scene suspended, so the scene is run to its end before references
    // are counted again.
    resume();
    EXPECT_EQ(luaglue::test::liveRefs(L()), before);
}

TEST_F(CharacterApiTest, CharactersAreKeptInNameOrder) {
    run("define('Zed', 'm') define('Alice', 'm') define('Mira', 'm') define('Bob', 'm')");
    std::vector<std::string> names;
    // Reads the name inside the character and not the map key, so the two are shown to agree.
    for (const auto& [name, c] : characters()) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alice", "Bob", "Mira", "Zed"}));
    // References survive later definitions.
    Character* alice = &character("Alice");
    // Inserting into a std::map does not move existing entries, so a pointer to a character stays
    // good while others are defined.
    run("for i = 1, 50 do define('extra' .. i, 'm') end");
    EXPECT_EQ(alice, &character("Alice"));
}

}  // namespace
