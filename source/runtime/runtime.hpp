#pragma once
// The game callbacks of the visual-novel runtime, which the program installs
// in the engine: _init starts the puppet library, checks that game content
// exists, opens the story's Lua and pushes the in-game state; _update runs
// the state stack; _cleanup releases the runtime state (before the window
// goes); _border and _postUpdate do nothing.

#include <string>
#include <vector>

#include "runtime/state.hpp"

namespace ov::runtime {

void _init(const std::vector<std::string>& args);
void _update();
void _cleanup();
void _border();
void _postUpdate();

// Installs the five callbacks in the engine (the fixed update stays unset).
void ovInstallCallbacks();

// The runtime state that the next _init uses instead of the engine's seams
// (tests).
void ovRuntimeUseSeams(RuntimeSeams seams);

}  // namespace ov::runtime
