#include "runtime/ingame/stage.hpp"

#include <algorithm>

#include "engine/game/game.hpp"
#include "runtime/elements/character.hpp"
#include "runtime/elements/dialogue.hpp"
#include "runtime/ingame/scene_calls.hpp"
#include "runtime/state.hpp"
#include "suvela2d/core/puppet/puppet.hpp"

namespace ov::runtime {

namespace {

constexpr float alphaStep = 0.1f;
constexpr float jumpFall = 0.5f;

// A character just made visible still has alpha 0 and must count here: its alpha rises only once
// the puppet pass runs.
bool drawn(const Character& c) { return c.puppet && (c.visible || c.alpha > 0.0f); }

}  // namespace

float stageSlot(int position) { return position >= 0 && position <= 2 ? stageSlotX[position] : 0.0f; }

bool ovStageHasPuppets() {
    const auto& characters = ovRuntime().ovCharacters;
    return std::any_of(characters.begin(), characters.end(), [](const auto& e) { return drawn(e.second); });
}

void ovStageUpdateJumps() {
    // A height that is no multiple of 0.5 ends below 0 (0.3 becomes -0.2) and stays there;
    // ovCharacterStep treats that as 0.
    for (auto& [name, c] : ovRuntime().ovCharacters)
        if (c.jump > 0.0f) c.jump -= jumpFall;
}

bool ovCharacterSpeaks(const Character& c, const DialogueRenderer& text, bool speakerForcesTalk) {
    if (text.isQuestion() || text.isDone()) return false;
    return speakerForcesTalk || text.getSpeaker() == c.name;
}

bool ovCharacterPrepare(Character& c, const CharacterFrame& frame, bool speaks) {
    if (!c.puppet) return false;
    if (c.visible && c.alpha < 1.0f) c.alpha = std::clamp(c.alpha + alphaStep, 0.0f, 1.0f);
    if (!c.visible && c.alpha > 0.0f) c.alpha = std::clamp(c.alpha - alphaStep, 0.0f, 1.0f);
    const bool show = c.visible || c.alpha > 0.0f;

    // Placed before the puppet's update, which builds the matrix it draws
    // with: so the frame shows where the character is now.
    sv::Transform& t = c.puppet->transform;
    if (show) {
        t.scale = svmath::vec2(stageScale, stageScale);
        t.translation.x = easeTowards(t.translation.x, stageSlot(c.position), frame.delta);
        t.translation.y = stageY - std::max(c.jump, 0.0f) * stageJumpLift;
    }
    c.puppet->update();
    if (!show) return false;
    c.update(speaks, frame);
    return true;
}

bool ovSpeakerForcesTalk(const std::string& name) {
    const auto& characters = ovRuntime().ovCharacters;
    auto it = characters.find(name);
    return it != characters.end() && it->second.forcetalk;
}

std::vector<sv::Puppet*> ovStagePrepare() {
    RuntimeState& rt = ovRuntime();
    const DialogueRenderer& text = rt.text();
    CharacterFrame frame;
    frame.time = rt.seams.clock();
    frame.delta = static_cast<float>(rt.seams.delta ? rt.seams.delta() : deltaTime());
    frame.talkSpeed = text.getSpeed();
    frame.random = &rt.seams.random;

    const bool forced = text.getSpeakerAlwaysSpeaks();
    std::vector<sv::Puppet*> drawn;
    for (auto& [name, c] : rt.ovCharacters)
        if (ovCharacterPrepare(c, frame, ovCharacterSpeaks(c, text, forced))) drawn.push_back(c.puppet.get());
    return drawn;
}

std::vector<sv::Puppet*> ovStagePass(int width, int height) {
    std::vector<sv::Puppet*> drawn = ovStagePrepare();
    ovSceneBegin(width, height, drawn);
    for (sv::Puppet* p : drawn) p->draw();
    ovSceneEnd();
    return drawn;
}

}  // namespace ov::runtime
