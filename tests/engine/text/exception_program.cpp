// A game whose init callback throws: the engine shows the exception screen,
// which a window-close event (queued by the callback) ends after one frame.
// Exits with 0 when the main loop returned normally.

#include <cstdio>

#include "bind/exception.hpp"
#include "bind/sdl2.hpp"
#include "engine/core/err.hpp"
#include "engine/core/log.hpp"
#include "engine/core/strings.hpp"
#include "engine/core/window.hpp"
#include "engine/engine.hpp"
#include "engine/game/game.hpp"

int main(int, char** argv) {
    ov::ovInit = [](const std::vector<std::string>&) {
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        close.window.windowID = SDL_GetWindowID(ov::GameWindow->winPtr());
        SDL_PushEvent(&close);
        throw bind::Exception("first line\nsecond line");
    };
    ov::ovUpdate = [] {};
    ov::ovCleanup = [] { std::puts("cleanup"); };

    ov::initEngine(argv[0]);
    ov::startGame({}, svmath::vec2i(960, 540));

    std::string shown;
    for (const auto& line : ov::ovExceptionLines()) shown += (shown.empty() ? "" : "|") + ov::ovToUTF8(line);
    std::printf("shown: %s\n", shown.c_str());
    ov::GameWindow.reset();
    ov::AppLog.reset();
    return 0;
}
