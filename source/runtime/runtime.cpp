/*
 * Connects the engine's callbacks to the runtime state, the puppet library, Lua and the state
 * stack. _init builds these in order of dependence, and _update then drives whatever state is on
 * top until _cleanup releases the runtime state.
 */
#include "runtime/runtime.hpp"

#include <optional>

#include "bind/exception.hpp"
#include "engine/core/log.hpp"
#include "engine/core/state.hpp"
#include "engine/core/window.hpp"
#include "engine/game/game.hpp"
#include "runtime/ingame/ingame.hpp"
#include "runtime/ingame/scene_calls.hpp"
#include "runtime/scripting/scripting.hpp"

namespace ov::runtime {

namespace {

// Serves one start only: _init moves the value out and resets the optional, which would otherwise
// still count as filled.
std::optional<RuntimeSeams> pendingSeams;

// The puppet library keeps a plain clock function: it reads the runtime's.
double runtimeClock() { return ovRuntimeStarted() ? ovRuntime().seams.clock() : 0.0; }

}  // namespace

void ovRuntimeUseSeams(RuntimeSeams seams) { pendingSeams = std::move(seams); }

void _init(const std::vector<std::string>&) {
    RuntimeSeams seams = pendingSeams ? std::move(*pendingSeams) : RuntimeSeams::engine();
    pendingSeams.reset();
    RuntimeState& rt = ovRuntimeStart(std::move(seams));

    // Comes after ovRuntimeStart, because until then runtimeClock can only answer 0.
    ovSceneInit(&runtimeClock);
    if (GameWindow) {
        GameWindow->setSwapInterval(SwapInterval::VSync);
        GameWindow->title("Suvela2D Example Game");
    }
    if (rt.seams.packageCount() < 1) {
        ovLog().error("Runtime", "No game content found!");
        throw bind::Exception("Game content not found!\nMake sure the runtime executable is in the game directory.");
    }
    // Must precede the push: InGameState's constructor already starts the story through
    // ovLuaStartGame.
    ovLuaInit();
    GameStateManager::push(std::make_shared<InGameState>());
}

void _update() {
    if (GameStateManager::size() == 0) return;
    GameStateManager::update();
    // The update may have emptied the stack, leaving nothing to draw.
    if (GameStateManager::size() == 0) return;
    GameStateManager::draw(1);
}

void _cleanup() { ovRuntimeRelease(); }

void _border() {}

void _postUpdate() {}

void ovInstallCallbacks() {
    ovInit = _init;
    ovUpdate = _update;
    ovCleanup = _cleanup;
    ovBorder = _border;
    ovPostUpdate = _postUpdate;
}

}  // namespace ov::runtime
