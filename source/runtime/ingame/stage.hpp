#pragma once
// The stage: the in-game state's steps for the defined characters. Each drawn
// frame every character with a puppet fades in or out (by 0.1 per frame),
// slides towards its slot, updates its puppet, animates (breath, blink, head,
// body, eyebrows, the mouth while it speaks) and is drawn, in name order so
// that the same story always paints the same picture.

#include <string>
#include <vector>

namespace sv {
class Puppet;
}

namespace ov::runtime {

class Character;
class DialogueRenderer;
struct CharacterFrame;

// The placement every drawn puppet gets: its scale, its height, and the x of
// the three slots (any other slot is the centre). Pixels of the puppet layer,
// from its centre.
inline constexpr float stageScale = 0.4f;
inline constexpr float stageY = 512.0f;
inline constexpr float stageSlotX[3] = {-512.0f, 0.0f, 512.0f};
// How far up a jump of height 1 lifts a character (the jump falls by 0.5 per
// update, so a line's jump of 8 is a hop of 16 frames).
inline constexpr float stageJumpLift = 2.5f;

float stageSlot(int position);

// Whether any character has a puppet that is visible or still fading out:
// without one the puppet pass can be left out.
bool ovStageHasPuppets();
// Every character's jump falls by 0.5 while it is above 0.
void ovStageUpdateJumps();
// Whether the character speaks this frame: the speech box shows a line (no
// question) that is still typing, and it is the speaker's, or the speaker's
// own character talks for everyone (forcetalk).
bool ovCharacterSpeaks(const Character& c, const DialogueRenderer& text, bool speakerForcesTalk);
// Whether the character of that name talks along with every drawn character
// (its forcetalk); the speech box's lookup.
bool ovSpeakerForcesTalk(const std::string& name);
// One character: alpha, placement, puppet update and animation; true when
// its puppet is to be drawn this frame.
bool ovCharacterPrepare(Character& c, const CharacterFrame& frame, bool speaks);
// ovCharacterPrepare for every character, in name order; the puppets to
// draw, in that order. Drawing them after all are updated does not change a
// pixel (a character's animation only writes its own puppet's parameters,
// read by its next update), and the scene pass learns what they cover
// before it clears anything.
std::vector<sv::Puppet*> ovStagePrepare();
// The puppet scene pass over a target of width x height pixels: every
// character prepared, then the puppets drawn between the scene's begin and
// end, the pass limited to what they cover. The puppets drawn.
std::vector<sv::Puppet*> ovStagePass(int width, int height);

}  // namespace ov::runtime
