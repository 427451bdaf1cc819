#pragma once
// Character objects in the story's Lua: `define(name, model)` makes the
// character (its puppet loaded from content when a package has the model)
// and returns a table that stands for it. The table carries `name` and the
// methods hide, show, destroy, move, look, forcetalk, expr and jump; calling
// the table speaks a line as the character and suspends the scene.
//
// Every method finds its character again by the table's `name` field, so a
// second `define` of the same name is driven by the old table too, and a
// destroyed character's table reports "No character named '<name>'".
// hide, show, destroy, move, look, expr and the call log what goes wrong under
// "<name>-><method>" and let the script go on; define, forcetalk and jump
// raise Lua errors.

#include <string_view>

#include "luaglue/state.hpp"

namespace ov::runtime {

class Character;

// Registers the global `define`.
void ovRegisterCharacterApi(luaglue::LuaState& lua);

// The character of that name; throws "No character named '<name>'".
Character& ovFindCharacter(std::string_view name);

}  // namespace ov::runtime
