#pragma once
// The in-game state: the program's one game state. Its construction runs the
// content's bootstrap script; each update turns key presses into dialogue and
// choice actions and advances the scene, the typewriter and the image
// cross-fades; each draw paints the background, then the CG or the puppet
// scene, then the speech box and its text, into the game framebuffer.

#include <memory>
#include <string>

#include "engine/core/state.hpp"
#include "engine/input/keyboard.hpp"
#include "engine/render/texture/atlas.hpp"

namespace ov {
class Texture;
}

namespace ov::runtime {

// SDL scancodes of the keys the story reads.
inline constexpr int keyLeftCtrl = 224;
inline constexpr int keySpace = 44;
inline constexpr int keyDown = 81;
inline constexpr int keyUp = 82;

// The speech box image and where it and the text sit (logical units, from
// the bottom of the screen).
inline constexpr const char* speechBoxImage = "ui/speechbox";

class InGameState : public GameState {
public:
    // Makes the dialogue renderer, runs the bootstrap, logs "Game started..."
    // and puts the speech box image into GameAtlas.
    InGameState();

    void update() override;
    void draw() override;

private:
    bool pressed(int key) const;

    std::shared_ptr<const KeyboardState> previousKeys_;
    std::shared_ptr<const KeyboardState> currentKeys_;
    AtlasIndex speechBox_;
};

// Background and CG cross-fades.
// Starts a fade to the texture when the name differs from the current one.
void ovChangeBG(std::shared_ptr<Texture> texture, const std::string& name);
// Starts a fade to the texture (none: fade the CG out).
void ovChangeCG(std::shared_ptr<Texture> texture);
// One step of 0.025; the incoming image becomes the current one at 1.
void ovUpdateBG();
void ovUpdateCG();
// Draws the pair over the logical screen and flushes the sprite batch.
void ovDrawBG();
void ovDrawCG();

}  // namespace ov::runtime
