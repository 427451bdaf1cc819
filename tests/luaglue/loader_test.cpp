// Loading the C build of Lua 5.2 at run time, and the layer's messages for a
// load that fails.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind/lua.hpp"
#include "luaglue/state.hpp"

namespace {

// Loads Lua from lists of candidate library names and checks the outcome for working, missing and
// unusable libraries. Names are tried in order, so one that cannot be opened gives way to the
// next, and the address of a bound function then shows which file was used. The function pointers
// are shared by the whole process, so a failed load must leave those of an earlier success in
// place. Failed outcomes become exceptions with a fixed text each.
TEST(LuaLoader, TriesEveryNameInOrderAndLoadsTheCBuild) {
    const std::vector<const char*> names{"/nonexistent/liblua5.2.so.0", "liblua5.2.so.0"};
    ASSERT_EQ(bind::loadLua(names), bind::LoadResult::Loaded);
    EXPECT_TRUE(bind::isLuaLoaded());

    Dl_info info{};
    // dladdr returns 0 on failure, so a nonzero value is the success here.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(bind_lua_gettop), &info), 0);
    const std::string file = info.dli_fname;
    EXPECT_NE(file.find("liblua5.2.so"), std::string::npos) << file;
    EXPECT_EQ(file.find("c++"), std::string::npos) << "the C++ build raises C++ exceptions: " << file;
}

TEST(LuaLoader, ReportsMissingAndUnusableLibrariesWithoutSpoilingALoadedOne) {
    ASSERT_EQ(bind::loadLua(), bind::LoadResult::Loaded);
    const auto before = bind_lua_gettop;

    const std::vector<const char*> missing{"/nonexistent/liblua.so", "liblua-none.so.9"};
    EXPECT_EQ(bind::loadLua(missing), bind::LoadResult::NotFound);
    // The maths library opens but has no Lua functions, which separates this outcome from a name
    // that is not found.
    const std::vector<const char*> notLua{"libm.so.6"};
    EXPECT_EQ(bind::loadLua(notLua), bind::LoadResult::BadLibrary);

    // An unchanged pointer shows that nothing was rebound; the calls below show that the library
    // is still mapped and working.
    EXPECT_EQ(bind_lua_gettop, before);
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    lua_pushnumber(L, 1);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_close(L);
}

TEST(LuaLoader, DefaultNamesStartWithTheLinuxSoname) {
    ASSERT_GE(bind::luaLibraryNames.size(), 4u);
    EXPECT_STREQ(bind::luaLibraryNames[0], "liblua5.2.so.0");
    EXPECT_STREQ(bind::luaLibraryNames[1], "liblua5.2.so");
    EXPECT_STREQ(bind::luaLibraryNames[2], "liblua.5.2.dylib");
}

TEST(LuaLoader, EachFailedOutcomeHasItsMessage) {
    struct Case {
        bind::LoadResult result;
        const char* message;
    };
    const Case cases[] = {
        {bind::LoadResult::NotFound, "Lua library not found."},
        {bind::LoadResult::BadLibrary, "Lua library is corrupt or for a different platform."},
        {bind::LoadResult::NoContext, "Lua library is the wrong version, or some unknown error occured."},
    };
    for (const Case& c : cases) {
        try {
            luaglue::enforceLuaLoaded(c.result);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const luaglue::LuaException& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_NO_THROW(luaglue::enforceLuaLoaded(bind::LoadResult::Loaded));
}

}  // namespace
