#include "runtime/scripting/characters.hpp"

#include <string>

#include "bind/exception.hpp"
#include "engine/core/log.hpp"
#include "runtime/elements/character.hpp"
#include "runtime/elements/dialogue.hpp"
#include "runtime/state.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/fmt/fmt.hpp"

namespace ov::runtime {

using luaglue::LuaState;
using luaglue::LuaTable;

namespace {

// The table's `name` field; empty when it is not a text.
std::string nameOf(const LuaTable& self) {
    bool found = false;
    std::string name = self.tryGet<std::string>("name", found);
    return found ? name : std::string();
}

// Runs body on the table's character; an exception is written as an error
// entry under "<name>-><method>", as it is.
template <class Body>
void logged(const LuaTable& self, const char* method, Body&& body) {
    const std::string name = nameOf(self);
    try {
        // The lookup sits inside the try, so an unknown name is logged just like a failure in
        // body. The name is read before it because the handler needs it too.
        body(ovFindCharacter(name));
    } catch (const std::exception& e) {
        ovLog().error(name + "->" + method, e.what());
    }
}

void charHide(LuaTable self) {
    logged(self, "hide", [](Character& c) { c.visible = false; });
}

void charShow(LuaTable self) {
    logged(self, "show", [](Character& c) { c.visible = true; });
}

void charDestroy(LuaTable self) {
    logged(self, "destroy", [](Character& c) {
        // The name is copied first: erasing destroys the character.
        const std::string name = c.name;
        // From here on c refers to a destroyed object, so nothing may use it after this call.
        ovRuntime().ovCharacters.erase(name);
    });
}

void charMove(LuaTable self, int position) {
    logged(self, "move", [position](Character& c) { c.position = position; });
}

void charLook(LuaTable self, int direction) {
    logged(self, "look", [direction](Character& c) {
        // A direction outside 0 to 2 leaves head and body as they were and logs nothing.
        switch (direction) {
        case 0:
            c.setHeadXY(svmath::vec2(-1, 0));
            c.setBodyXY(svmath::vec2(-1, 1));
            break;
        case 1:
            c.setHeadXY(svmath::vec2(0, 0));
            c.setBodyXY(svmath::vec2(0, 0));
            break;
        case 2:
            c.setHeadXY(svmath::vec2(1, 0));
            c.setBodyXY(svmath::vec2(1, 1));
            break;
        default: break;
        }
    });
}

void charForcetalk(LuaTable self, bool on) { ovFindCharacter(nameOf(self)).forcetalk = on; }

void charExpr(LuaTable self, std::string expression) {
    logged(self, "expr", [&expression](Character& c) { c.setExpression(expression); });
}

void charJump(LuaTable self, float height) { ovFindCharacter(nameOf(self)).jump = height; }

void charCall(LuaState* lua, LuaTable self, std::string text) {
    bool spoke = false;
    logged(self, "__call", [&](Character& c) {
        // Both the lookup and text() can throw. In either case jump stays unchanged and spoke
        // stays false.
        ovRuntime().text().push(c.name, text);
        c.jump = 8;
        spoke = true;
    });
    // Yield only when a line was really pushed; otherwise the scene would suspend although no line
    // had been queued.
    if (spoke) lua->requestYield();
}

LuaTable apiDefine(LuaState* lua, std::string name, std::string model) {
    RuntimeState& rt = ovRuntime();
    const float blinkTime = drawBlinkTime(rt.seams.random);
    Character& c = rt.ovCharacters.insert_or_assign(name, Character(name, model, blinkTime)).first->second;

    if (rt.seams.canFind && rt.seams.canFind(model)) {
        ovLog().info("Suvela2D", "Loading model %s...", model);
        const std::vector<std::uint8_t> bytes = rt.seams.resource(model);
        c.puppet = sv::svLoadSVPPuppet(std::span<const std::uint8_t>(bytes));
        c.puppet->transform.scale = svmath::vec2(0.5f, 0.5f);
    } else {
        // The character still speaks, but is never drawn: most likely a typo
        // in the path, which the author should hear of.
        ovLog().warn(name + "->define", "No model found at '%s': the character has no puppet and is never drawn",
                     model);
    }

    LuaTable object = LuaTable::makeNew(lua);
    object.set("name", name);
    object.set("hide", &charHide);
    object.set("show", &charShow);
    object.set("destroy", &charDestroy);
    object.set("move", &charMove);
    object.set("look", &charLook);
    object.set("forcetalk", &charForcetalk);
    object.set("expr", &charExpr);
    object.set("jump", &charJump);
    LuaTable meta = LuaTable::makeNew(lua);
    meta.set("__call", &charCall);
    object.setMetatable(meta);

    c.postInit();
    return object;
}

}  // namespace

Character& ovFindCharacter(std::string_view name) {
    auto& characters = ovRuntime().ovCharacters;
    auto it = characters.find(std::string(name));
    // Using find keeps a mistyped name from adding an entry to the map, as operator[] would.
    if (it == characters.end()) throw bind::Exception("No character named '" + std::string(name) + "'");
    return it->second;
}

void ovRegisterCharacterApi(LuaState& lua) { lua.globalTable().set("define", &apiDefine); }

}  // namespace ov::runtime
