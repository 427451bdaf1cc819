#include "engine/engine.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/audio/music.hpp"
#include "engine/core/log.hpp"
#include "engine/core/window.hpp"
#include "engine/pak/pak.hpp"
#include "engine/render/render.hpp"
#include "engine/render/texture/atlas.hpp"
#include "engine/render/texture/font.hpp"

namespace ov {

namespace {

constexpr const char* tag = "Engine";

// The fatal entries of a library load; `Loaded` returns.
void requireLoaded(bind::LoadResult result, const char* library) {
    // fatal() never returns, so a case needs no break and does not run into the next.
    switch (result) {
        case bind::LoadResult::Loaded: return;
        case bind::LoadResult::NotFound:
            ovLog().fatal(tag, "Could not load %s, no library found!", library);
        case bind::LoadResult::BadLibrary:
            ovLog().fatal(tag, "Could not load %s, bad library!", library);
        case bind::LoadResult::NoContext:
            ovLog().fatal(tag, "OpenGL context was not created before loading OpenGL.");
    }
}

// Timer, audio, video, joystick, haptic, game controller, events, sensor.
constexpr Uint32 allSubsystems = 0xF231;

// The audio device and context of initAudioEngine, closed by closeEngine.
ALCdevice* audioDevice = nullptr;
ALCcontext* audioContext = nullptr;

// With no video driver asked for, SDL falls back on drivers that show
// nothing (offscreen, dummy): without a display the game would run unseen,
// forever. Only the drivers that show a window are offered, so that no
// display at all fails the window with SDL's reason. The list goes where a
// user's own choice would be, the environment (not set over one).
void offerOnlyVisibleVideoDrivers() {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (asked != nullptr && *asked != '\0') return;
    std::string visible;
    for (int i = 0, n = SDL_GetNumVideoDrivers(); i < n; ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (name == nullptr) continue;
        const std::string_view driver(name);
        if (driver == "offscreen" || driver == "dummy" || driver == "evdev") continue;
        if (!visible.empty()) visible += ',';
        visible += driver;
    }
    if (!visible.empty()) setenv("SDL_VIDEODRIVER", visible.c_str(), 0);
}

}  // namespace

void initSDL(std::span<const char* const> names) {
    requireLoaded(bind::loadSDL2(names), "SDL2");
    // Ctrl+C and SIGTERM must end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    offerOnlyVisibleVideoDrivers();
    if (SDL_Init(allSubsystems) != 0) {
        // SDL undoes every subsystem when one fails: bring up those that can
        // start one by one so that a missing sound device keeps the video.
        ovLog().warn(tag, "SDL2 could not initialize every subsystem: %s", std::string(SDL_GetError()));
        for (Uint32 bit = 1; bit != 0 && bit <= allSubsystems; bit <<= 1) {
            if (!(allSubsystems & bit) || SDL_WasInit(bit)) continue;
            if (SDL_InitSubSystem(bit) != 0)
                ovLog().warn(tag, "SDL2 subsystem %s failed: %s", static_cast<std::uint64_t>(bit),
                             std::string(SDL_GetError()));
        }
    }
}

// Must run before initAudioEngine, which calls into the loaded library. A missing library is
// fatal, a missing device is not.
void initOAL(std::span<const char* const> names) { requireLoaded(bind::loadOpenAL(names), "OpenAL"); }

void initAudioEngine() {
    closeAudioEngine();
    audioDevice = alcOpenDevice(nullptr);
    if (!audioDevice) {
        ovLog().warn(tag, "No audio device could be opened, the game runs without sound.");
        return;
    }
    audioContext = alcCreateContext(audioDevice, nullptr);
    if (!audioContext || !alcMakeContextCurrent(audioContext))
        ovLog().warn(tag, "No audio context could be created, the game runs without sound.");
}

void closeAudioEngine() {
    if (audioContext) {
        if (alcGetCurrentContext() == audioContext) alcMakeContextCurrent(nullptr);
        alcDestroyContext(audioContext);
        audioContext = nullptr;
    }
    if (audioDevice) {
        alcCloseDevice(audioDevice);
        audioDevice = nullptr;
    }
}

void initOGL(std::span<const char* const> names) { requireLoaded(bind::loadOpenGL(names), "OpenGL"); }

void initFT(std::span<const char* const> names) { requireLoaded(bind::loadFreeType(names), "FreeType"); }

void initEngine(const std::string& programPath) {
    // ovLog() may already have created the log for an earlier message; that one is kept.
    if (!AppLog) AppLog = std::make_unique<Logger>(false, "applog.log");

    initSDL();
    AppLog->info(tag, "SDL2 initialized...");

    initOAL();
    initAudioEngine();
    AppLog->info(tag, "Audio Engine initialized...");

    GameWindow = std::make_unique<Window>("My Game", 640, 480);
    // initOGL needs a current OpenGL context; without one, loading ends in the fatal NoContext
    // entry.
    GameWindow->makeCurrent();
    AppLog->info(tag, "Window initialized...");

    initOGL();
    initRender();
    AppLog->info(tag, "Renderer initialized...");

    initFT();
    initFontSystem();
    AppLog->info(tag, "Font system initialized...");

    if (!GameAtlas) GameAtlas = new AtlasCollection();
    AppLog->info(tag, "Texture atlassing initialized...");
    AppLog->info(tag, "Intialized internal state for renderer...");

    ovPakInit(programPath);
    AppLog->info(tag, "Content managment initialized...");
}

void closeEngine() {
    // The streaming threads must be gone before the audio device, the window
    // and the log. OpenAL would otherwise find its device still open when the
    // process ends, and say so.
    ovStopAllMusic();
    closeAudioEngine();
    GameWindow.reset();
    AppLog.reset();
}

}  // namespace ov
