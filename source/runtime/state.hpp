#pragma once
// The runtime's shared state in one object: the Lua states of the story, the
// flags, the pending scene switch, the speech box, the loaded sound effects
// and the music, and the background and CG cross-fades.
//
// The object is created by the init callback and released by the cleanup
// callback, which runs before the window goes: the members that own OpenGL
// or OpenAL objects (textures, sounds, music) never outlive the context. The
// outside world is reached through RuntimeSeams, so that tests can run the
// story with a clock, a random generator, keyboard snapshots and a resource
// set of their own.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bind/lua.hpp"
#include "engine/input/keyboard.hpp"
#include "luaglue/memory.hpp"
#include "luaglue/state.hpp"
#include "runtime/elements/character.hpp"

namespace ov {
class Texture;
class Sound;
class Music;
}  // namespace ov

namespace ov::runtime {

class DialogueRenderer;

struct RuntimeSeams {
    // Seconds; the engine clock by default.
    std::function<double()> clock;
    // One 32-bit draw of the story's Mersenne-Twister generator.
    std::function<std::uint32_t()> random;
    // This frame's keyboard snapshot.
    std::function<std::shared_ptr<const KeyboardState>()> keyboard;
    // The bytes of a content resource; throws when there is none.
    std::function<std::vector<std::uint8_t>(std::string_view)> resource;
    // The number of content packages loaded.
    std::function<std::int32_t()> packageCount;
    // Whether any loaded package has the resource.
    std::function<bool(std::string_view)> canFind;
    // The frame's delta time in seconds; the engine's by default.
    std::function<double()> delta;
    // The most memory the story's Lua interpreter may hold, in bytes.
    std::size_t luaMemoryLimit = luaglue::defaultMemoryLimit;

    // The engine's clock, keyboard and package set, and the puppet library's
    // generator.
    static RuntimeSeams engine();
};

class RuntimeState {
public:
    explicit RuntimeState(RuntimeSeams seams);
    // Closes the Lua interpreter and releases every texture, sound and music.
    ~RuntimeState();
    RuntimeState(const RuntimeState&) = delete;
    RuntimeState& operator=(const RuntimeState&) = delete;

    RuntimeSeams seams;

    // --- Scripting.
    // The interpreter of the story (created by ovLuaInit, closed with this
    // object) with the account of its memory, which outlives it, and the
    // wrapper through which the scene API is registered.
    std::unique_ptr<luaglue::LuaMemory> luaMemory;
    lua_State* luaMain = nullptr;
    std::unique_ptr<luaglue::LuaState> ovLuaState;
    // The wrapper of the current scene's thread, and the registry reference
    // that keeps that thread alive until the next scene replaces it.
    std::unique_ptr<luaglue::LuaState> ovLuaScene;
    int sceneRef = LUA_NOREF;
    std::unordered_map<std::string, bool> ovFlags;
    std::string sceneSwitchRequest;

    // --- Characters, by name. A node-based map: a reference to a character
    // stays valid while others are defined, and the stage draws them in
    // name order. Their puppets hold GL textures: released with this object.
    std::map<std::string, Character> ovCharacters;

    // --- Speech box.
    std::unique_ptr<DialogueRenderer> ovText;

    // --- Sound.
    std::unordered_map<std::string, std::unique_ptr<Sound>> ovLoadedSFX;
    std::unique_ptr<Music> ovPlayingMusic;

    // --- Images.
    float transitionBG = 1.0f;
    std::shared_ptr<Texture> ovBackground;
    std::shared_ptr<Texture> ovChangeToBackground;
    std::string ovActiveBGName;
    float transitionCG = 1.0f;
    std::shared_ptr<Texture> ovActiveCG;
    std::shared_ptr<Texture> ovChangeToCG;
    bool hideTextbox = false;

    // The dialogue renderer; throws when the in-game state has not made it.
    DialogueRenderer& text();
    // The main Lua state; throws before ovLuaInit.
    luaglue::LuaState& lua();
};

// Creates the runtime state (replacing any earlier one) and returns it.
RuntimeState& ovRuntimeStart(RuntimeSeams seams);
// The runtime state; throws "The runtime is not started" when there is none.
RuntimeState& ovRuntime();
bool ovRuntimeStarted();
// Releases the runtime state and everything it holds.
void ovRuntimeRelease();

}  // namespace ov::runtime
