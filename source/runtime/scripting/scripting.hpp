#pragma once
// The story's Lua: loading the library, the main interpreter with the scene
// API, and the scene coroutines.
//
// Every scene script ("scenes/" and the scene's name) runs on a Lua thread of
// its own, created and resumed here. A dialogue line, a choice, `yield`,
// `exit` and `scene.change` suspend it; the in-game state resumes it when the
// player presses Space. A thread is resumed only while it is suspended: once
// its script has returned or raised an error it is never run again. An error
// is logged once under "Runtime", with Lua's message and a traceback of the
// scene.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bind/loader.hpp"
#include "luaglue/state.hpp"

namespace ov::runtime {

// Loads the Lua 5.2 library.
bind::LoadResult ovLoadLua();
// Loads Lua ("Lua not found!", "Invalid Lua version!"), creates the main
// interpreter without Lua's standard libraries and registers the scene API.
void ovLuaInit();

// Runs the content's "bootstrap" script in the main interpreter and calls its
// function `bootstrap`; a Lua error in either is thrown as LuaException.
void ovLuaStartGame();

// Starts the scene `name` now: a new thread replaces the current scene, its
// script is compiled on it and run to its first suspension. A missing script
// or a syntax error throws; an error while it runs is logged.
void ovExecuteScene(std::string_view name);
// Asks for a switch to the scene `name` at the next ovSceneUpdate.
void ovSwitchScene(std::string_view name);
// Performs a pending switch.
void ovSceneUpdate();
// Resumes the current scene, with the number of the chosen option after a
// choice. Does nothing when there is no scene or it is not suspended.
void ovResumeScene(std::optional<int> choice = std::nullopt);
// Whether the current scene is suspended and can be resumed.
bool ovSceneSuspended();

// A new thread of the state's interpreter, wrapped (it is referenced from
// the stack of `state`: the caller anchors or pops it).
std::unique_ptr<luaglue::LuaState> ovLuaCreateThread(luaglue::LuaState& state);
// Inside a native function: suspend the calling thread with its top n values
// once the function has returned.
void ovLuaYield(luaglue::LuaState& state, int n);
// Resumes the thread of `state` with its top n values; Lua's status.
int ovLuaResume(luaglue::LuaState& state, int n);

// Registers the scene API in the main interpreter (ovLuaInit's last step).
void ovRegisterSceneApi(luaglue::LuaState& lua);

}  // namespace ov::runtime
