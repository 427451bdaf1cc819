/*
 * Animates a puppet by writing eased values into its parameters. postInit looks the parameters up
 * once a puppet is attached; setExpression and the target setters only store where the face and
 * body should go, and update moves the bound values there frame by frame. A parameter that is not
 * bound stays null and its part is skipped, so postInit has to run before update has any visible
 * effect.
 */
#include "runtime/elements/character.hpp"

#include <array>
#include <cmath>

#include "bind/exception.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"

namespace ov::runtime {

namespace {

struct Expression {
    std::string_view name;
    svmath::vec2 mouthRest;
    float eyebrowTarget;
};

const std::array<Expression, 7> expressions{{
    {"sad", svmath::vec2(-1.0f, 0.0f), -1.0f},
    {"smug", svmath::vec2(1.0f, 0.0f), 0.0f},
    {"angry", svmath::vec2(-1.0f, 0.0f), 1.0f},
    {"happy", svmath::vec2(1.0f, 0.0f), 0.0f},
    {"neutral", svmath::vec2(0.5f, 0.0f), 0.0f},
    {"surprised", svmath::vec2(-1.0f, 1.0f), -1.0f},
    {"uninterested", svmath::vec2(0.0f, 0.0f), 0.0f},
}};

// A uniform value in [0, 1) from one 32-bit draw.
// Draws close to 2^32 round up to 1 in single precision; they stay below it.
float unitDraw(const RandomDraw& random) {
    const auto u = static_cast<float>(static_cast<double>(random()) / 4294967296.0);
    return u < 1.0f ? u : std::nextafter(1.0f, 0.0f);
}

// Gives null for a name the puppet does not have or an index outside its list, which update reads
// as leaving that part out.
std::shared_ptr<sv::Parameter> bound(const sv::Puppet& puppet, const char* name) {
    const std::int64_t index = puppet.findParameterIndex(name);
    if (index < 0 || static_cast<std::size_t>(index) >= puppet.parameters.size()) return nullptr;
    return puppet.parameters[static_cast<std::size_t>(index)];
}

}  // namespace

float drawBlinkTime(const RandomDraw& random) {
    // 2^32 = 3 * 1431655765 + 1: the one value past the last whole group.
    constexpr std::uint32_t lastWhole = 0xFFFFFFFFu - 1u;
    for (;;) {
        const std::uint32_t r = random();
        if (r <= lastWhole) return static_cast<float>(3u + r % 3u);
    }
}

float easeTowards(float value, float target, float f) {
    // With f = 0.5 the factor is 0.01, so a value of 0 with target 1 becomes 0.99; with f = 0 the
    // factor is 1 and the value stays put.
    const long double e = std::pow(0.0001L, static_cast<long double>(f));
    return static_cast<float>((static_cast<long double>(value) - target) * e + target);
}

svmath::vec2 easeTowards(svmath::vec2 value, svmath::vec2 target, float f) {
    return svmath::vec2(easeTowards(value.x, target.x, f), easeTowards(value.y, target.y, f));
}

Character::Character(std::string n, std::string m, float blink) : blinkTime(blink), name(std::move(n)), model(std::move(m)) {}
// The moves and the destructor are defaulted here because the header only forward-declares Puppet,
// and unique_ptr needs the complete type to delete it.
Character::Character(Character&&) noexcept = default;
Character& Character::operator=(Character&&) noexcept = default;
Character::~Character() = default;

void Character::postInit() {
    if (!puppet) return;
    namespace p = characterParams;
    breath = bound(*puppet, p::breath);
    rightEyeBlink = bound(*puppet, p::rightEyeBlink);
    leftEyeBlink = bound(*puppet, p::leftEyeBlink);
    body = bound(*puppet, p::body);
    head = bound(*puppet, p::head);
    mouth = bound(*puppet, p::mouthShape);
    if (auto width = bound(*puppet, p::mouthWidth)) width->value.x = 0.5f;
    eyebrow = bound(*puppet, p::eyebrow);
}

void Character::update(bool speaking, const CharacterFrame& frame) {
    const double t = frame.time;
    const float dt = frame.delta;

    // Maps the sine from -1..1 to 0..1. It is computed even without a breath parameter because the
    // head's motion uses it too.
    breathe = static_cast<float>((std::sin(t) + 1.0) / 2.0);
    if (breath) breath->value.x = breathe;

    const double phase = std::fmod(t, blinkCycle);
    // With a blink time of 3 the eyes are told to close while the phase lies between 2.8 and 3.0,
    // and to open otherwise.
    const float blinkTarget = (blinkTime - blinkLead < phase && phase < blinkTime) ? 1.0f : 0.0f;
    if (phase == 0.0 && frame.random) blinkTime = drawBlinkTime(*frame.random);
    // At double rate the 0.2 s window gives f = 0.4 in total, enough to bring the blink from 0 to
    // about 0.97.
    blink = easeTowards(blink, blinkTarget, 2.0f * dt);
    if (leftEyeBlink) leftEyeBlink->value.x = blink;
    if (rightEyeBlink) rightEyeBlink->value.x = blink;

    if (head) {
        head->value = easeTowards(head->value, headTarget, dt);
        head->value.y = static_cast<float>(head->value.y + breathe * 0.05);
    }
    if (body) body->value = easeTowards(body->value, bodyTarget, dt);
    if (eyebrow) eyebrow->value.x = easeTowards(eyebrow->value.x, eyebrowTarget, dt);

    if (mouth) {
        if (speaking) {
            const float period = mouthPeriod / frame.talkSpeed;
            const double q = std::fmod(t, static_cast<double>(period));
            // At speed 1 the period is 0.2 s: the target is held up to 0.1 s, redrawn on each
            // frame up to 0.19 s, then set to the resting shape.
            if (q > 0.95 * period) {
                mouthTarget = mouthRest;
            } else if (q > 0.5 * period && frame.random) {
                // Drawn in separate statements so that x takes the first number; the order of
                // evaluating constructor arguments is not fixed by the language.
                const float u1 = unitDraw(*frame.random);
                const float u2 = unitDraw(*frame.random);
                mouthTarget = svmath::vec2(u1, u2);
            }
        } else {
            mouthTarget = mouthRest;
        }
        mouth->value = easeTowards(mouth->value, mouthTarget, 2.0f * dt);
    }
}

void Character::setExpression(std::string_view expression) {
    for (const Expression& e : expressions) {
        // Names must match exactly. An unknown one throws with the previous expression still in
        // place, and a known one shows gradually as update eases towards it.
        if (e.name != expression) continue;
        mouthRest = e.mouthRest;
        eyebrowTarget = e.eyebrowTarget;
        return;
    }
    throw bind::Exception("Unknown expression");
}

}  // namespace ov::runtime
