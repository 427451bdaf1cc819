#pragma once
// One character on stage: its name, its puppet and the few puppet parameters
// the runtime animates by itself. Every frame in which the stage is drawn the
// character breathes, blinks once in each six-second cycle, eases its head,
// body and eyebrows towards the targets the story set, and moves its mouth
// while it speaks; the values go straight into the puppet's parameters before
// the puppet is drawn.
//
// Easing: value = (value - target) * 0.0001^f + target, computed in long
// double, so the distance left shrinks to 0.0001 of itself in 1/f seconds
// whatever the frame rate.
//
// A puppet that lacks one of the parameters simply does not get that part of
// the animation; the rest still runs.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "svmath/linalg.hpp"

namespace sv {
class Parameter;
class Puppet;
}  // namespace sv

namespace ov::runtime {

// The parameter names a character's puppet is searched for.
namespace characterParams {
inline constexpr const char* breath = "Breath";
inline constexpr const char* rightEyeBlink = "Eye:: Right:: Blink";
inline constexpr const char* leftEyeBlink = "Eye:: Left:: Blink";
inline constexpr const char* body = "Body:: Yaw-Pitch";
inline constexpr const char* head = "Head:: Yaw-Pitch";
inline constexpr const char* mouthShape = "Mouth:: Shape";
inline constexpr const char* mouthWidth = "Mouth:: Width";
inline constexpr const char* eyebrow = "Eyebrow:: Emotion";
}  // namespace characterParams

// One 32-bit draw of the story's Mersenne-Twister generator.
using RandomDraw = std::function<std::uint32_t()>;

// A uniform integer in 3..5 without bias: a 32-bit draw in the incomplete
// last group of three (only 0xFFFFFFFF, since 2^32 mod 3 = 1) is drawn again.
float drawBlinkTime(const RandomDraw& random);

// What one frame of animation reads from the world: the engine's time and
// the frame's delta (as single precision), the speech box's talking speed,
// and the generator of the mouth's random shapes and of new blink times.
struct CharacterFrame {
    double time = 0;
    float delta = 0;
    float talkSpeed = 1;
    const RandomDraw* random = nullptr;
};

class Character {
public:
    // The seconds of the cycle and the offsets of the eyes' closing window.
    static constexpr double blinkCycle = 6.0;
    static constexpr double blinkLead = 0.2;
    // At speed 1 a speaking mouth changes shape every 0.2 s.
    static constexpr float mouthPeriod = 0.2f;

    Character() = default;
    // The blink time is drawn by the caller (define draws it once).
    Character(std::string name, std::string model, float blinkTime = 3.0f);
    Character(Character&&) noexcept;
    Character& operator=(Character&&) noexcept;
    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;
    ~Character();

    // Binds the puppet's parameters by name; a character without puppet
    // binds nothing. "Mouth:: Width" is not kept: its x is set to 0.5 once.
    void postInit();

    // One frame of animation, written into the bound parameters.
    void update(bool speaking, const CharacterFrame& frame);

    // Sets the mouth at rest and the eyebrow target; throws "Unknown
    // expression" for a name that is not one of the seven.
    void setExpression(std::string_view expression);
    void setHeadXY(svmath::vec2 target) { headTarget = target; }
    void setBodyXY(svmath::vec2 target) { bodyTarget = target; }

    // Bound parameters (null when the puppet lacks them); the puppet owns
    // them as well, so they live as long as it does.
    std::shared_ptr<sv::Parameter> breath;
    std::shared_ptr<sv::Parameter> rightEyeBlink;
    std::shared_ptr<sv::Parameter> leftEyeBlink;
    float blinkTime = 3.0f;
    float blink = 0.0f;
    float breathe = std::numeric_limits<float>::quiet_NaN();
    std::shared_ptr<sv::Parameter> body;
    svmath::vec2 bodyTarget{0.0f, 0.0f};
    std::shared_ptr<sv::Parameter> head;
    svmath::vec2 headTarget{0.0f, 0.0f};
    std::shared_ptr<sv::Parameter> mouth;
    svmath::vec2 mouthTarget{0.0f, 0.0f};
    std::shared_ptr<sv::Parameter> eyebrow;
    svmath::vec2 mouthRest{0.0f, 0.0f};
    float eyebrowTarget = 0.0f;
    std::string name;
    std::string model;
    std::unique_ptr<sv::Puppet> puppet;
    bool visible = false;
    std::int32_t position = 0;
    float jump = 0.0f;
    bool forcetalk = false;
    float alpha = 0.0f;
};

// value eased towards target by 0.0001^f, in long double.
float easeTowards(float value, float target, float f);
svmath::vec2 easeTowards(svmath::vec2 value, svmath::vec2 target, float f);

}  // namespace ov::runtime
