#include "runtime/state.hpp"

#include "bind/exception.hpp"
#include "engine/audio/music.hpp"
#include "engine/audio/sound.hpp"
#include "engine/core/undestroyed.hpp"
#include "engine/game/game.hpp"
#include "engine/pak/pak.hpp"
#include "engine/render/texture/texture.hpp"
#include "runtime/elements/dialogue.hpp"
#include "suvela2d/core/nodes/uuid.hpp"

namespace ov::runtime {

namespace {

// Released by the shut-down sequence (ovRuntimeRelease); an exit() in
// mid-game leaves it to the process end, since its textures, sounds and
// music thread must not be torn down after the window and the audio device.
constinit Undestroyed<std::unique_ptr<RuntimeState>> runtime;
std::unique_ptr<RuntimeState>& current = runtime.value;

}  // namespace

RuntimeSeams RuntimeSeams::engine() {
    RuntimeSeams s;
    s.clock = [] { return currTime(); };
    // The puppet library's generator, shared with its node ids.
    s.random = [] { return static_cast<std::uint32_t>(sv::svRandomGenerator()()); };
    s.keyboard = [] { return Keyboard::getState(); };
    s.resource = [](std::string_view path) { return ovPakGetResource(path); };
    s.packageCount = [] { return ovPakGetCount(); };
    s.canFind = [](std::string_view path) { return ovPakCanFind(path); };
    s.delta = [] { return deltaTime(); };
    return s;
}

RuntimeState::RuntimeState(RuntimeSeams s) : seams(std::move(s)) {}

RuntimeState::~RuntimeState() {
    // The scene's wrapper first, then the interpreter it belongs to.
    ovLuaScene.reset();
    ovLuaState.reset();
    // Closing the interpreter frees its registry as well, so the scene thread behind sceneRef
    // needs no luaL_unref.
    if (luaMain != nullptr) lua_close(luaMain);
    luaMain = nullptr;
    // Music joins its streaming thread as it goes.
    ovPlayingMusic.reset();
    ovLoadedSFX.clear();
    ovText.reset();
    ovCharacters.clear();
}

DialogueRenderer& RuntimeState::text() {
    if (!ovText) throw bind::Exception("The speech box does not exist yet");
    return *ovText;
}

luaglue::LuaState& RuntimeState::lua() {
    if (!ovLuaState) throw bind::Exception("Lua is not started");
    return *ovLuaState;
}

RuntimeState& ovRuntimeStart(RuntimeSeams seams) {
    // The old state is destroyed before the new one is built; assignment alone would let both
    // exist for a moment. References to the old state dangle afterwards.
    current.reset();
    current = std::make_unique<RuntimeState>(std::move(seams));
    return *current;
}

RuntimeState& ovRuntime() {
    if (!current) throw bind::Exception("The runtime is not started");
    return *current;
}

bool ovRuntimeStarted() { return current != nullptr; }

// unique_ptr clears its pointer before deleting, so during the destructor ovRuntimeStarted is
// already false and ovRuntime throws.
void ovRuntimeRelease() { current.reset(); }

}  // namespace ov::runtime
