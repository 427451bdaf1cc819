#include "runtime/ingame/ingame.hpp"

#include "engine/core/log.hpp"
#include "engine/game/game.hpp"
#include "engine/math/camera.hpp"
#include "engine/render/batcher.hpp"
#include "engine/render/render.hpp"
#include "engine/render/texture/atlas.hpp"
#include "engine/render/texture/texture.hpp"
#include "runtime/elements/dialogue.hpp"
#include "runtime/ingame/scene_calls.hpp"
#include "runtime/ingame/stage.hpp"
#include "runtime/scripting/scripting.hpp"
#include "runtime/state.hpp"

namespace ov::runtime {

namespace {

constexpr float fadeStep = 0.025f;

void stepFade(float& transition, std::shared_ptr<Texture>& current, std::shared_ptr<Texture>& incoming) {
    if (transition >= 1.0f) return;
    transition += fadeStep;
    if (transition >= 1.0f) {
        current = incoming;
        transition = 1.0f;
    }
}

// The outgoing image at 1 - t over the incoming one at t. An image whose
// colour is all zero adds nothing under premultiplied blending, so it is not
// drawn: once a fade has ended the current image is also the incoming one,
// and drawing it twice would cost a full-screen pass for no pixel.
void drawFade(float t, const std::shared_ptr<Texture>& current, const std::shared_ptr<Texture>& incoming) {
    const svmath::vec4 screen(0, 0, static_cast<float>(ovCameraViewWidth()), static_cast<float>(ovCameraViewHeight()));
    if (current && t < 1)
        GameBatch->draw(current, screen, wholeSource, svmath::vec2(0, 0), 0, SpriteFlip::None, svmath::vec4(1 - t));
    if (incoming && t > 0)
        GameBatch->draw(incoming, screen, wholeSource, svmath::vec2(0, 0), 0, SpriteFlip::None, svmath::vec4(t));
    GameBatch->flush();
}


}  // namespace

void ovChangeBG(std::shared_ptr<Texture> texture, const std::string& name) {
    RuntimeState& rt = ovRuntime();
    if (name == rt.ovActiveBGName) return;
    if (texture) texture->setFiltering(Filtering::Linear);
    rt.transitionBG = 0;
    rt.ovChangeToBackground = std::move(texture);
    rt.ovActiveBGName = name;
}

void ovChangeCG(std::shared_ptr<Texture> texture) {
    RuntimeState& rt = ovRuntime();
    rt.transitionCG = 0;
    rt.ovChangeToCG = std::move(texture);
}

void ovUpdateBG() {
    RuntimeState& rt = ovRuntime();
    stepFade(rt.transitionBG, rt.ovBackground, rt.ovChangeToBackground);
}

void ovUpdateCG() {
    RuntimeState& rt = ovRuntime();
    stepFade(rt.transitionCG, rt.ovActiveCG, rt.ovChangeToCG);
}

void ovDrawBG() {
    RuntimeState& rt = ovRuntime();
    drawFade(rt.transitionBG, rt.ovBackground, rt.ovChangeToBackground);
}

void ovDrawCG() {
    RuntimeState& rt = ovRuntime();
    drawFade(rt.transitionCG, rt.ovActiveCG, rt.ovChangeToCG);
}

InGameState::InGameState() {
    RuntimeState& rt = ovRuntime();
    rt.ovText = std::make_unique<DialogueRenderer>();
    rt.ovText->setClock([&rt] { return rt.seams.clock(); });
    rt.ovText->setRandom([&rt] { return rt.seams.random(); });
    rt.ovText->setForceTalkLookup(ovSpeakerForcesTalk);
    ovLuaStartGame();
    ovLog().info("Runtime", "Game started...");
    previousKeys_ = std::make_shared<const KeyboardState>();
    currentKeys_ = previousKeys_;

    const ShallowTexture box(rt.seams.resource(speechBoxImage), speechBoxImage);
    // A game started again in the same process brings its own image.
    if (GameAtlas->has(speechBoxImage)) GameAtlas->remove(speechBoxImage);
    speechBox_ = GameAtlas->add(speechBoxImage, box, 0);
}

bool InGameState::pressed(int key) const {
    return currentKeys_->isKeyDown(key) && !previousKeys_->isKeyDown(key);
}

void InGameState::update() {
    RuntimeState& rt = ovRuntime();
    DialogueRenderer& text = rt.text();

    ovSceneUpdate();
    currentKeys_ = rt.seams.keyboard();
    if (!currentKeys_) currentKeys_ = std::make_shared<const KeyboardState>();

    rt.hideTextbox = currentKeys_->isKeyDown(keyLeftCtrl);
    if (!rt.hideTextbox) {
        if (text.isQuestion()) {
            if (pressed(keyDown)) text.selNext();
            if (pressed(keyUp)) text.selPrev();
        }
        if (pressed(keySpace)) {
            if (text.isDone()) {
                if (text.isQuestion())
                    ovResumeScene(static_cast<int>(text.selToLua()));
                else
                    ovResumeScene();
            } else {
                text.skip();
            }
        }
    }

    ovStageUpdateJumps();

    ovSceneClockUpdate();
    text.update();
    ovUpdateBG();
    ovUpdateCG();
    previousKeys_ = currentKeys_;
}

void InGameState::draw() {
    RuntimeState& rt = ovRuntime();

    ovDrawBG();
    if (rt.ovActiveCG || rt.ovChangeToCG) {
        // A CG hides the stage: no puppet is updated or drawn.
        ovDrawCG();
        GameBatch->flush();
    } else if (ovStageHasPuppets()) {
        // Without a puppet on stage the puppet layer would come out fully
        // transparent, while clearing and compositing its three full-size
        // layers costs a software renderer most of a frame: the pass is left
        // out. With puppets, it covers only what they cover.
        GameBatch->flush();
        ovStagePass(ovViewportWidth(), ovViewportHeight());
        ovRebindFramebuffer();
        ovSceneDraw(svmath::vec4(0, 0, static_cast<float>(ovViewportWidth()), static_cast<float>(ovViewportHeight())));
    }

    if (rt.hideTextbox) return;

    const float h = static_cast<float>(ovCameraViewHeight());
    GameBatch->draw(speechBox_, svmath::vec4(64, h - 164, speechBox_.area.z, speechBox_.area.w));
    GameBatch->flush();
    DialogueRenderer& text = rt.text();
    text.draw(text.isQuestion() ? svmath::vec2(96, h - 158) : svmath::vec2(96, h - 132));
}

}  // namespace ov::runtime
