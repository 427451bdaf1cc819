// Builds the demo game's puppet characters and writes them as SVP files with
// the puppet library's own writer:
//   demo_puppet <content folder> [--preview <png>]
// writes <content folder>/chars/mira.svp; with --preview it also paints her
// as the game places her (centre slot) over a plain backdrop, for a look.
// The textures are GL textures, so it needs a display (xvfb-run -a). The
// same file comes out on every run.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "bind/gl.hpp"
#include "bind/image.hpp"
#include "bind/sdl2.hpp"
#include "rig.hpp"
#include "suvela2d/core/nodes/uuid.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/fmt/fmt.hpp"
#include "suvela2d/suvela2d.hpp"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

void openContext() {
    if (bind::loadSDL2() != bind::LoadResult::Loaded) throw std::runtime_error("SDL2 could not be loaded");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error("no display (run under xvfb-run -a)");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("demo_puppet", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) throw std::runtime_error("no window");
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context || SDL_GL_MakeCurrent(window, context) != 0) throw std::runtime_error("no GL context");
    if (bind::loadOpenGL() != bind::LoadResult::Loaded) throw std::runtime_error("OpenGL could not be loaded");
    sv::svInit([] { return 0.0; });
}

// The puppet drawn as the game draws a character in the centre slot, over
// a sky-blue backdrop, read back into a PNG.
void preview(sv::Puppet& puppet, const std::string& path) {
    puppet.transform.scale = svmath::vec2(0.4f, 0.4f);
    puppet.transform.translation = svmath::vec3(0, 512, 0);
    GLuint fbo = 0, colour = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);

    sv::svSetViewport(kWidth, kHeight);
    for (int frame = 0; frame < 2; ++frame) {
        sv::svBeginScene();
        puppet.update();
        puppet.draw();
        sv::svEndScene();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.55f, 0.75f, 0.92f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    sv::svDrawScene(svmath::vec4(0, 0, kWidth, kHeight));
    std::vector<std::uint8_t> px(static_cast<std::size_t>(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL's rows run bottom up.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c] =
                    px[(static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 4 + c];
    if (!bind::writeImageFile(path, rgb, kWidth, kHeight, 3)) throw std::runtime_error("cannot write " + path);
    std::printf("wrote %s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--preview")) {
        std::fprintf(stderr, "usage: %s <content folder> [--preview <png>]\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    try {
        openContext();
        // Node and parameter ids come from the library's generator: seeded,
        // the same puppet file comes out on every run.
        sv::svSeedRandom(20261226);
        const fs::path folder = fs::path(argv[1]) / "chars";
        fs::create_directories(folder);
        const demo::puppet::Palette palette;
        auto mira = demo::puppet::buildMira(palette);
        const std::string out = (folder / "mira.svp").string();
        sv::svWriteSVPPuppet(*mira, out);
        std::printf("wrote %s\n", out.c_str());
        if (argc == 4) {
            // What the game sees: the file read back.
            auto loaded = sv::svLoadSVPPuppet(out);
            preview(*loaded, argv[3]);
        }

    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo_puppet: %s\n", e.what());
        return 1;
    }
    return 0;
}
