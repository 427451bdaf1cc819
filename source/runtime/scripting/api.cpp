// The scene API: the native functions behind the story's Lua globals and the
// tables `scene` and `flags`.
//
// Functions that show text or wait for the player suspend the scene through
// the binding layer's yield request. `think`, `choice`, `scene.bg`,
// `scene.cg`, `scene.change` and `load_sfx` log what goes wrong under their
// tags and let the script go on as if the call had done nothing; every other
// function fails with a Lua error, which ends the scene.

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/music.hpp"
#include "engine/audio/sound.hpp"
#include "engine/core/log.hpp"
#include "engine/core/window.hpp"
#include "engine/render/texture/texture.hpp"
#include "runtime/elements/dialogue.hpp"
#include "runtime/ingame/ingame.hpp"
#include "runtime/scripting/characters.hpp"
#include "runtime/scripting/scripting.hpp"
#include "runtime/state.hpp"

namespace ov::runtime {

using luaglue::LuaState;

namespace {

constexpr const char* mainChannel = "main";

// Runs body; an exception is written as an error entry under the tag, as it
// is (a "%" in the message stays literal). False when it failed.
template <class Body>
bool logged(const char* tag, Body&& body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        ovLog().error(tag, e.what());
        return false;
    }
}

std::shared_ptr<Texture> textureOf(const std::string& name) {
    const std::vector<std::uint8_t> bytes = ovRuntime().seams.resource(name);
    return std::make_shared<Texture>(std::span<const std::uint8_t>(bytes), name);
}

Sound& loadedSound(const std::string& name) {
    auto& sounds = ovRuntime().ovLoadedSFX;
    auto it = sounds.find(name);
    if (it == sounds.end()) throw bind::Exception("Sound effect '" + name + "' is not loaded");
    return *it->second;
}

// --- Dialogue and waiting.

void apiThink(LuaState* lua, std::string text) {
    if (logged("CharAPI->think", [&] { ovRuntime().text().push("", text); })) lua->requestYield();
}

void apiChoice(LuaState* lua, std::string question, std::vector<std::string> options) {
    if (logged("CharAPI->choice", [&] { ovRuntime().text().pushQuestions(question, options); }))
        lua->requestYield();
}

void apiYield(LuaState* lua) { lua->requestYield(); }

void apiExit(LuaState* lua) {
    if (GameWindow) GameWindow->close();
    lua->requestYield();
}

// Usable once. The global goes before the scene runs its first lines, so
// that those lines cannot start yet another scene from inside the first one
// (a scene resumed from within its own first run).
void apiStartScene(LuaState* lua, std::string name) {
    lua->globalTable().set("start_scene", luaglue::LuaNil{});
    ovExecuteScene(name);
}

// --- The table `scene`.

void sceneBg(std::string name) {
    logged("SceneAPI->bg", [&] {
        RuntimeState& rt = ovRuntime();
        if (name.empty()) {
            if (rt.ovActiveBGName.empty()) return;
            rt.transitionBG = 0;
            rt.ovChangeToBackground.reset();
            rt.ovActiveBGName.clear();
            return;
        }
        // The same name keeps the current background: no need to decode it.
        if (name == rt.ovActiveBGName) return;
        ovChangeBG(textureOf(name), name);
    });
}

void sceneCg(std::string name) {
    logged("SceneAPI->cg", [&] { ovChangeCG(textureOf(name)); });
}

void scenePopcg() {
    RuntimeState& rt = ovRuntime();
    rt.transitionCG = 0;
    rt.ovChangeToCG.reset();
}

void sceneChange(LuaState* lua, std::string name) {
    if (logged("SceneAPI->change", [&] { ovSwitchScene(name); })) lua->requestYield();
}

// --- Sound.

void apiLoadSfx(std::string name) {
    RuntimeState& rt = ovRuntime();
    if (rt.ovLoadedSFX.count(name) != 0) return;
    try {
        auto sound = std::make_unique<Sound>(rt.seams.resource(name), mainChannel);
        rt.ovLoadedSFX.emplace(name, std::move(sound));
    } catch (const std::exception& e) {
        ovLog().error("AudioEngine", "%s: %s", name, std::string(e.what()));
    }
}

void apiPlaySfx(std::string name, bool loop) {
    Sound& sound = loadedSound(name);
    sound.setLooping(loop);
    sound.play(0.65f, 1.0f, svmath::vec3(0, 0, 0));
}

void apiStopSfx(std::string name) { loadedSound(name).stop(); }

void apiUnloadSfx(std::string name) { ovRuntime().ovLoadedSFX.erase(name); }

void apiPlayBgm(std::string name) {
    RuntimeState& rt = ovRuntime();
    if (rt.ovPlayingMusic) rt.ovPlayingMusic->stop();
    if (name.empty()) {
        rt.ovPlayingMusic.reset();
        return;
    }
    auto music = std::make_unique<Music>(rt.seams.resource(name), mainChannel);
    rt.ovPlayingMusic = std::move(music);
    rt.ovPlayingMusic->setLooping(true);
    rt.ovPlayingMusic->play(0.5f, std::numeric_limits<float>::quiet_NaN());
}

// --- Other.

void apiSetTitle(std::string text) {
    if (GameWindow) GameWindow->title(text);
}

void apiTalkspeed(float speed) { ovRuntime().text().setSpeed(speed); }

// --- The table `flags`.

void flagsSet(std::string name) { ovRuntime().ovFlags[name] = true; }

void flagsUnset(std::string name) { ovRuntime().ovFlags[name] = false; }

bool flagsHas(std::string name) {
    const auto& flags = ovRuntime().ovFlags;
    auto it = flags.find(name);
    return it != flags.end() && it->second;
}

}  // namespace

void ovRegisterSceneApi(LuaState& lua) {
    using luaglue::luaNamed;
    auto& globals = lua.globalTable();
    ovRegisterCharacterApi(lua);
    globals.set("think", &apiThink);
    globals.set("choice", &apiChoice);
    lua.registerTable("scene", {
                                   luaNamed<&sceneBg>("bg"),
                                   luaNamed<&sceneCg>("cg"),
                                   luaNamed<&scenePopcg>("popcg"),
                                   luaNamed<&sceneChange>("change"),
                               });
    globals.set("load_sfx", &apiLoadSfx);
    globals.set("play_sfx", &apiPlaySfx);
    globals.set("stop_sfx", &apiStopSfx);
    globals.set("unload_sfx", &apiUnloadSfx);
    globals.set("play_bgm", &apiPlayBgm);
    globals.set("start_scene", &apiStartScene);
    globals.set("yield", &apiYield);
    globals.set("set_title", &apiSetTitle);
    globals.set("talkspeed", &apiTalkspeed);
    globals.set("exit", &apiExit);
    globals.set("_STORE", luaglue::LuaTable::makeNew(&lua));
    lua.registerTable("flags", {
                                   luaNamed<&flagsSet>("set"),
                                   luaNamed<&flagsUnset>("unset"),
                                   luaNamed<&flagsHas>("hasflag"),
                               });
}

}  // namespace ov::runtime
