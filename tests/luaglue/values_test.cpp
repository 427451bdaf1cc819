// Value kinds and the conversions between native values and the Lua stack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "lua_test_support.hpp"
#include "luaglue/state.hpp"

namespace luaglue {
namespace {

// Checks the conversions between native values and the Lua stack: kinds, number ranges, text with
// NUL bytes, lists of texts and the LuaValue holder. A test typically runs a chunk with doString,
// which leaves the chunk's results on the stack, then reads them by index with get, which leaves
// the stack as it was whether it succeeds or throws. Indices therefore count from what the earlier
// lines of the same test have left there. The kind of a native type is a compile-time constant, so
// a wrong mapping stops the build.
static_assert(luaValueKindFor<LuaNil>() == LuaValueKind::nil);
static_assert(luaValueKindFor<std::string>() == LuaValueKind::text);
static_assert(luaValueKindFor<LuaTable>() == LuaValueKind::table);
static_assert(luaValueKindFor<LuaFunc>() == LuaValueKind::func);

// Adds a helper that turns a failed read into one string, so a test can compare the exception's
// type and message together. It expects an empty stack, since it reads index 1.
class LuaValues : public test::LuaFixture {
protected:
    // The message of the exception that `get<T>` throws for the value `code`
    // returns, read at index 1.
    template <class T>
    std::string getFailure(const std::string& code) {
        lua.doString(code);
        const int top = lua.top();
        std::string message;
        try {
            (void)lua.get<T>(1);
            message = "<no exception>";
        } catch (const LuaException& e) {
            // The prefix separates the two families: a value of the wrong kind arrives as a
            // LuaException, while a number out of range arrives as another bind::Exception and
            // gets no prefix.
            message = "LuaException: " + e.message();
        } catch (const bind::Exception& e) {
            message = e.message();
        }
        EXPECT_EQ(lua.top(), top) << "a failed read changed the stack";
        // Empties the stack so that the next call finds its value at index 1 again.
        lua.pop(lua.top());
        return message;
    }
};

TEST_F(LuaValues, NumbersToIntTruncateAndCheckTheirRange) {
    struct Case {
        const char* code;
        int value;
    };
    // Fractions are cut towards zero, so -3.9 gives -3 and not -4. The smallest int is written as
    // a subtraction because 2147483648 itself does not fit an int.
    for (const Case& c : {Case{"return 3.9", 3}, Case{"return -3.9", -3}, Case{"return 2147483647", 2147483647},
                          Case{"return -2147483648", -2147483647 - 1}}) {
        lua.doString(c.code);
        EXPECT_EQ(lua.get<int>(1), c.value) << c.code;
        lua.pop(1);
    }
    // One past either end of int is refused rather than wrapped.
    EXPECT_EQ(getFailure<int>("return 2147483648"), "Conversion positive overflow");
    EXPECT_EQ(getFailure<int>("return -2147483649"), "Conversion negative overflow");
    EXPECT_EQ(getFailure<int>("return 0/0"), "Input was NaN");
}

TEST_F(LuaValues, NumbersToUnsignedCheckTheirRange) {
    lua.doString("return 1e19, 2^64, -1");
    // 1e19 lies above the signed 64-bit maximum of about 9.2e18 and below 2^64, so a conversion
    // that went through a signed integer would fail here.
    EXPECT_EQ(lua.get<std::uint64_t>(1), 10000000000000000000ull);
    lua.pop(3);
    // The largest uint64_t rounds to 2^64 as a double, so a plain comparison with that maximum
    // would let this value through.
    EXPECT_EQ(getFailure<std::uint64_t>("return 2^64"), "Conversion positive overflow");
    EXPECT_EQ(getFailure<std::uint64_t>("return -1"), "Conversion negative overflow");
    EXPECT_EQ(getFailure<std::uint64_t>("return 0/0"), "Input was NaN");
}

TEST_F(LuaValues, AReadOfTheWrongKindNamesIndexExpectedAndFound) {
    // nil is not taken as false, although Lua treats it so in a condition.
    EXPECT_EQ(getFailure<bool>("return nil"),
              "LuaException: Expected value at stack index 1 to be of type boolean but it is nil");
    EXPECT_EQ(getFailure<double>("return 'x'"),
              "LuaException: Expected value at stack index 1 to be of type number but it is text");
    EXPECT_EQ(getFailure<LuaTable>("return 1"),
              "LuaException: Expected value at stack index 1 to be of type table but it is number");
    EXPECT_EQ(getFailure<LuaFunc>("return {}"),
              "LuaException: Expected value at stack index 1 to be of type func but it is table");

    // The wrong value is at index 2, to show that the message names the index asked for and not a
    // fixed one.
    lua.doString("return 1, 5");
    try {
        (void)lua.get<std::string>(2);
        FAIL() << "a number was read as text";
    } catch (const LuaTypeException& e) {
        EXPECT_EQ(e.message(), "Expected value at stack index 2 to be of type text but it is number");
    }
}

TEST_F(LuaValues, TextReadsKeepEveryByteAndReadNilAsEmpty) {
    // The 18 characters are the whole chunk. It holds a backslash and a zero, which Lua turns into
    // one NUL byte, so the text is three bytes long and a read that stopped at the NUL would give
    // just "a".
    lua.doString(std::string("return 'a\\0b', nil", 18));
    EXPECT_EQ(lua.get<std::string>(1), std::string("a\0b", 3));
    EXPECT_EQ(lua.get<std::string_view>(1), std::string_view("a\0b", 3));
    EXPECT_EQ(lua.get<std::string>(2), "");
    EXPECT_EQ(lua.get<std::string>(5), "");  // an empty slot
    EXPECT_EQ(lua.get<std::string_view>(5), "");
}

TEST_F(LuaValues, NarrowAndWideNumbers) {
    lua.doString("return 0.1, true");
    // Narrowing to float rounds and is not treated as a range error.
    EXPECT_EQ(lua.get<float>(1), 0.1f);
    EXPECT_EQ(lua.get<double>(1), 0.1);
    EXPECT_TRUE(lua.get<bool>(2));
}

TEST_F(LuaValues, EveryLuaTypeHasItsKind) {
    lua.doString("return nil, true, 1, 's', {}, function() end");
    // Index 7 becomes a light userdata, index 8 a full userdata and index 9 a thread. The light
    // one has the kind userData; the other two are reported as nil.
    lua.push(static_cast<void*>(&lua));
    lua_newuserdata(lua.handle(), 4);
    lua_newthread(lua.handle());
    const LuaValueKind expected[] = {LuaValueKind::nil,   LuaValueKind::boolean, LuaValueKind::number,
                                     LuaValueKind::text,  LuaValueKind::table,   LuaValueKind::func,
                                     LuaValueKind::userData, LuaValueKind::nil,  LuaValueKind::nil};
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(lua.type(i), expected[i - 1]) << "index " << i;
    EXPECT_EQ(lua.type(10), LuaValueKind::nil);

    EXPECT_TRUE(lua.isType<LuaNil>(9));   // a thread
    // A true answer for LuaNil thus does not prove that the value is nil: it also covers threads
    // and slots above the top.
    EXPECT_TRUE(lua.isType<LuaNil>(12));  // above the top
    EXPECT_FALSE(lua.isType<std::string>(3));  // a number is not a string here
    EXPECT_TRUE(lua.isType<LuaTable>(5));
    EXPECT_TRUE(lua.isType<LuaFunc>(6));
    EXPECT_THROW(lua.enforceType(LuaValueKind::text, 3), LuaTypeException);
    EXPECT_NO_THROW(lua.enforceType(LuaValueKind::userData, 7));
}

TEST_F(LuaValues, SequencesReadAsListsInKeyOrder) {
    lua.doString("local t = {}; t[2] = 'b'; t[1] = 'a'; return t, {}, nil");
    EXPECT_EQ(lua.get<std::vector<std::string>>(1), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(lua.get<std::vector<std::string>>(2).empty());
    // nil reads as an empty list, just as an empty table does.
    EXPECT_TRUE(lua.get<std::vector<std::string>>(3).empty());
    EXPECT_EQ(lua.top(), 3);
}

TEST_F(LuaValues, HostileTablesNeverWriteOutsideTheList) {
    struct Case {
        const char* table;
        std::vector<std::string> list;
    };
    // Keys outside 1 to the table's length are left out, here 0, -1, 1.5, x, 10, 2^53 and 1/0, and
    // the order in which the keys are written does not matter.
    const Case cases[] = {
        {"{[0] = 'zero', 'a', 'b'}", {"a", "b"}},
        {"{'a', 'b', [-1] = 'neg', [1.5] = 'half', x = 'named', [10] = 'far'}", {"a", "b"}},
        {"{[3] = 'c', [2] = 'b', [1] = 'a'}", {"a", "b", "c"}},
        {"{[2^53] = 'huge', [1/0] = 'inf', 'a'}", {"a"}},
    };
    for (const Case& c : cases) {
        lua.doString(std::string("return ") + c.table);
        EXPECT_EQ(lua.get<std::vector<std::string>>(-1), c.list) << c.table;
        EXPECT_EQ(lua.top(), 1);
        lua.pop(1);
    }
    // A hole: whatever border Lua reports, every slot is inside the list and
    // the slots of the hole stay empty.
    lua.doString("local t = {'a', 'b', 'c', 'd'}; t[2] = nil; return t");
    const auto list = lua.get<std::vector<std::string>>(-1);
    ASSERT_EQ(list.size(), lua.len(-1));
    EXPECT_EQ(list[0], "a");
    // A border of this table is either 1 or 4. With 4 the second slot is the hole and reads as
    // empty text; with 1 there is no second slot.
    if (list.size() > 1) {
        EXPECT_EQ(list[1], "");
    }
}

TEST_F(LuaValues, AListWhoseBorderPassesTheBoundIsRefusedBeforeAnythingIsMade) {
    // 23 keys at the powers of two, all in the table's hash part: the border
    // Lua reports is in the millions.
    const auto powersOfTwo = [](int last) {
        // Builds a table whose keys are 1, 2, 4 and so on up to 1 << last; for last = 2 the keys
        // are 1, 2 and 4.
        std::string table = "return {";
        for (int i = 0; i <= last; ++i) table += "[" + std::to_string(1 << i) + "] = 'x', ";
        return table + "}";
    };
    lua.doString(powersOfTwo(22));
    const std::uint64_t border = lua.len(-1);
    // Without a border above the bound the read below would have no reason to fail.
    ASSERT_GT(border, detail::maxTextListLength);
    try {
        (void)lua.get<std::vector<std::string>>(-1);
        FAIL() << "a list of " << border << " texts was made";
    } catch (const LuaException& e) {
        EXPECT_EQ(e.message(),
                  "A list of texts holds at most 65536 entries, but the table's length is " + std::to_string(border));
    }
    EXPECT_EQ(lua.top(), 1);
    lua.pop(1);

    // Within the bound the holes read as empty texts.
    lua.doString(powersOfTwo(16));
    // The highest key is now 1 << 16 = 65536, exactly the most a list may hold, so even a border
    // there is accepted.
    const auto list = lua.get<std::vector<std::string>>(-1);
    ASSERT_EQ(list.size(), lua.len(-1));
    ASSERT_GE(list.size(), 4u);
    // List slots count from 0 and Lua keys from 1: slot 3 is key 4, a power of two, while slot 2
    // is key 3, a hole.
    EXPECT_EQ(list[3], "x");
    EXPECT_EQ(list[2], "");
    // The last slot is the border, and the value at a nonzero border is never nil.
    EXPECT_EQ(list.back(), "x");
}

TEST_F(LuaValues, AListValueThatIsNotTextThrowsAndLeavesTheStackAlone) {
    lua.doString("return {'a', 2}");
    try {
        (void)lua.get<std::vector<std::string>>(1);
        FAIL() << "a number was read as text";
    } catch (const LuaTypeException& e) {
        // The index is -1 because the entry is checked while it lies on top of the stack; it does
        // not name the list's own index.
        EXPECT_EQ(e.message(), "Expected value at stack index -1 to be of type text but it is number");
    }
    EXPECT_EQ(lua.top(), 1);
}

TEST_F(LuaValues, PushesOfEachNativeType) {
    const std::string withNul("x\0y", 3);
    lua.push(3);
    lua.push(2.5);
    lua.push(false);
    lua.push(withNul);
    lua.push(std::string_view(withNul).substr(0, 1));
    // A string literal converts to bool more readily than to std::string, so index 6 reading as
    // text shows that the right push was chosen.
    lua.push("c string");
    lua.push(nullptr);
    lua.push(LuaNil{});
    lua.push(static_cast<void*>(&lua));
    EXPECT_EQ(lua.get<int>(1), 3);
    EXPECT_EQ(lua.get<double>(2), 2.5);
    EXPECT_FALSE(lua.get<bool>(3));
    EXPECT_EQ(lua.get<std::string>(4), withNul);
    EXPECT_EQ(lua.get<std::string>(5), "x");
    EXPECT_EQ(lua.get<std::string>(6), "c string");
    EXPECT_EQ(lua.type(7), LuaValueKind::nil);
    EXPECT_EQ(lua.type(8), LuaValueKind::nil);
    EXPECT_EQ(lua_touserdata(lua.handle(), 9), &lua);
}

TEST_F(LuaValues, LuaValuesPushTheirPayload) {
    lua.doString("return {}");
    const LuaTableWeak slot(&lua, 1);
    lua.push(LuaValue(slot));
    ASSERT_EQ(lua.top(), 2);
    EXPECT_TRUE(lua.rawEqual(1, 2)) << "a weak table pushes the same table, not a new one";

    const LuaTable table = lua.get<LuaTable>(1);
    // The temporary LuaValue holds a second handle to the table, which is gone by the end of this
    // statement.
    lua.push(LuaValue(table));
    EXPECT_TRUE(lua.rawEqual(1, 3));
    EXPECT_EQ(table.useCount(), 1) << "the value's copy of the reference has been dropped";

    const std::string text("p\0q", 3);
    const LuaValue values[] = {LuaValue(), LuaValue(7), LuaValue(text), LuaValue(std::string_view(text)),
                               LuaValue(true), LuaValue(static_cast<void*>(&lua))};
    // Three values are on the stack already, so these six land at indices 4 to 9.
    for (const LuaValue& v : values) lua.push(v);
    EXPECT_EQ(lua.type(4), LuaValueKind::nil);
    EXPECT_EQ(lua.get<int>(5), 7);
    EXPECT_EQ(lua.get<std::string>(6), text);
    EXPECT_EQ(lua.get<std::string>(7), text);
    EXPECT_TRUE(lua.get<bool>(8));
    EXPECT_EQ(lua.type(9), LuaValueKind::userData);
    // The kind records whether the value was built from a string or from a view, though Lua
    // receives the same text from both.
    EXPECT_EQ(values[2].kind(), LuaValueKind::text);
    EXPECT_EQ(values[3].kind(), LuaValueKind::textWeak);
}

TEST_F(LuaValues, ValuesReadBackWithTheirKind) {
    lua.doString("return 1.5, 'w', false, {}, function() end");
    const LuaValue n = lua.get<LuaValue>(1);
    EXPECT_EQ(n.kind(), LuaValueKind::number);
    EXPECT_EQ(n.as<double>(), 1.5);
    EXPECT_EQ(lua.get<LuaValue>(2).as<std::string>(), "w");
    EXPECT_EQ(lua.get<LuaValue>(3).kind(), LuaValueKind::boolean);
    EXPECT_EQ(lua.get<LuaValue>(4).kind(), LuaValueKind::table);
    EXPECT_EQ(lua.get<LuaValue>(5).kind(), LuaValueKind::func);
    // Index 6 is above the top and reads as a nil value, not as an error.
    EXPECT_EQ(lua.get<LuaValue>(6).kind(), LuaValueKind::nil);
    EXPECT_EQ(lua.top(), 5);
}

}  // namespace
}  // namespace luaglue
