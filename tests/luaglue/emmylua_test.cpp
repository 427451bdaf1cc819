/*
 * Checks the Lua text that EmmyLuaBuilder collects: lines of the form "x = x or value", which keep
 * a value that already exists, with the tables written ahead of the rest.
 */
#include <gtest/gtest.h>

#include "luaglue/emmylua.hpp"

namespace luaglue {
namespace {

TEST(EmmyLuaBuilder, TablesAreDeclaredOnceEnclosingTablesFirst) {
    EmmyLuaBuilder b;
    b.addTable("");
    EXPECT_EQ(b.toString(), "");
    b.addTable("a.b");
    // Already declared as the encloser of a.b, so it adds no line.
    b.addTable("a");
    b.addTable("a.b");
    EXPECT_EQ(b.toString(), "a = a or {}\na.b = a.b or {}\n");
    b.addTable("x.y.z");
    EXPECT_EQ(b.toString(), "a = a or {}\na.b = a.b or {}\nx = x or {}\nx.y = x.y or {}\nx.y.z = x.y.z or {}\n");
}

TEST(EmmyLuaBuilder, TableLinesComeBeforeEveryDeclarationAndDescription) {
    EmmyLuaBuilder b;
    b.putDescription("");
    b.putDescription("Shows a background");
    b.putDeclaration("scene", "bg", "function(name) end");
    // Without a value the line falls back to nil, and t itself gets no table line.
    b.putDeclaration("t", "f");
    b.putDeclaration("", "answer", "42");
    b.addTable("scene");
    EXPECT_EQ(b.toString(),
              "scene = scene or {}\n"
              "---Shows a background\n"
              "scene.bg = scene.bg or function(name) end\n"
              "t.f = t.f or nil\n"
              "answer = answer or 42\n");
    EXPECT_EQ(b.toString(), b.toString()) << "toString changes nothing";
}

}  // namespace
}  // namespace luaglue
