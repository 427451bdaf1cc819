#pragma once
// The puppet library's scene calls as the in-game state makes them: start-up
// with the engine clock, the per-frame clock sample, and the bracket around
// the puppets' drawing that composites their layered target onto the game
// framebuffer.

#include <span>

#include "svmath/linalg.hpp"

namespace sv {
class Puppet;
}

namespace ov::runtime {

// Starts the puppet renderer and hands it the clock.
void ovSceneInit(double (*clock)());
// The library's clock sample of this frame.
void ovSceneClockUpdate();
// Sizes the puppet targets (pixels), clears them and binds them for drawing.
void ovSceneBegin(int width, int height);
// The same, limited to what drawing these puppets (updated, not yet drawn)
// can cover: the rest of the target is neither cleared nor drawn, nor put on
// screen by ovSceneDraw, which gives the same picture as the full pass.
void ovSceneBegin(int width, int height, std::span<sv::Puppet* const> puppets);
// Ends puppet drawing; the caller binds its own framebuffer again.
void ovSceneEnd();
// Draws the puppet layer over the area (pixels of the bound framebuffer).
void ovSceneDraw(svmath::vec4 area);

}  // namespace ov::runtime
