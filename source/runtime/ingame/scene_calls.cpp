#include "runtime/ingame/scene_calls.hpp"

#include "suvela2d/suvela2d.hpp"

namespace ov::runtime {

void ovSceneInit(double (*clock)()) {
    // The renderer's targets and programs live until the process ends: a
    // game started again in the same process (tests) only hands over its
    // clock.
    static bool started = false;
    if (started) {
        sv::svSetTimingFunc(clock);
        return;
    }
    sv::svInit(clock);
    started = true;
}

void ovSceneClockUpdate() { sv::svUpdate(); }

void ovSceneBegin(int width, int height) {
    sv::svSetViewport(width, height);
    sv::svBeginScene();
}

void ovSceneBegin(int width, int height, std::span<sv::Puppet* const> puppets) {
    sv::svSetViewport(width, height);
    const std::vector<sv::SceneRect> covered = sv::svSceneCoverage(puppets);
    sv::svBeginScene(covered);
}

void ovSceneEnd() { sv::svEndScene(); }

void ovSceneDraw(svmath::vec4 area) { sv::svDrawScene(area); }

}  // namespace ov::runtime
