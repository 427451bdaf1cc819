/*
 * Supplies the equations of motion for a rigid and a spring pendulum. Each constructor registers
 * its state variables, eval() fills in their derivatives from the driver's current settings, and
 * tick() steps the system and publishes the bob through the driver's output. The rigid form
 * integrates an angle and derives the bob from it; the spring form integrates the bob itself. Y
 * points down: gravity and the resting bob both lie on the positive side of the anchor.
 */
#include "suvela2d/phys/pendulum.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "suvela2d/core/dbg.hpp"
#include "suvela2d/core/nodes/drivers/simplephysics.hpp"

namespace sv {

using svmath::vec2;
using svmath::vec3;
using svmath::vec4;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// 2·sqrt(x), NaN for a negative x: the critical damping factor.
float critical(float x) { return x < 0.0f ? kNaN : 2.0f * std::sqrt(x); }

void drawRod(const SimplePhysics& driver, vec2 bob, const svmath::mat4& matrix) {
    const vec3 points[2] = {vec3(driver.anchor.x, driver.anchor.y, 0.0f), vec3(bob.x, bob.y, 0.0f)};
    svDbgSetBuffer(points);
    svDbgLineWidth(3);
    svDbgDrawLines(vec4(1, 0, 1, 1), matrix);
}

}  // namespace

// --- Pendulum -------------------------------------------------------------------------

Pendulum::Pendulum(SimplePhysics& owner) : driver(&owner) {
    angleIndex_ = addVariable(&angle);
    dAngleIndex_ = addVariable(&dAngle);
}

void Pendulum::eval(float) {
    setD(angleIndex_, dAngle);
    const float g = driver->getGravity();
    const float length = driver->getLength();
    const float k = g / length;
    // With k at 4 the critical rate is 4; a negative k makes it NaN, which carries into the
    // acceleration.
    const float c = critical(k);
    setD(dAngleIndex_, std::sin(angle) * (-k) - (driver->getAngleDamping() * dAngle) * c);
}

void Pendulum::tick(float h) {
    const vec2 d = bob - driver->anchor;
    // The angle is 0 straight below the anchor, and a bob offset of (-3, 4) gives atan2(3, 4),
    // about 0.64. Taking it anew from the old bob is how a moved anchor sets the pendulum
    // swinging.
    angle = std::atan2(-d.x, d.y);
    PhysicsSystem::tick(h);
    // The inverse of the atan2 above: that angle at length 5 leads back to (-3, 4). A changed
    // length takes effect here at once.
    bob = driver->anchor + vec2(-std::sin(angle), std::cos(angle)) * driver->getLength();
    driver->output = bob;
}

// Hangs the bob at rest below the anchor; dAngle keeps its value.
void Pendulum::updateAnchor() { bob = driver->anchor + vec2(0.0f, driver->getLength()); }

void Pendulum::drawDebug(const svmath::mat4& matrix) { drawRod(*driver, bob, matrix); }

// --- SpringPendulum ---------------------------------------------------------------------

SpringPendulum::SpringPendulum(SimplePhysics& owner) : driver(&owner) {
    bobIndex_ = addVariable(&bob);
    dBobIndex_ = addVariable(&dBob);
}

void SpringPendulum::eval(float) {
    // The vector takes two consecutive slots, x at the index and y right after it.
    setD(bobIndex_, dBob.x);
    setD(bobIndex_ + 1, dBob.y);

    const float f = driver->getFrequency();
    const float w = static_cast<float>(static_cast<long double>(f + f) * std::numbers::pi_v<long double>);
    const float springK = w * w;
    const float g = driver->getGravity();
    // Shortened by the stretch gravity causes, so that the bob balances at the full length: with g
    // 10, springK 40 and length 5 this is 4.75, and the pull at 5 is 0.25 * 40 = 10.
    const float restLength = driver->getLength() - g / springK;
    const vec2 n = (bob - driver->anchor).normalized();
    const float critAngle = critical(driver->getGravity() / driver->getLength());
    const float critLength = 2.0f * w;
    const float len = std::fabs(svmath::distance(driver->anchor, bob));

    // n points from the anchor to the bob, so a stretched spring pulls back along -n and a
    // compressed one pushes outwards.
    vec2 a = vec2(0.0f, g) - n * (len - restLength) * springK;

    // The velocity's swing (across the rod) and stretch (along it) components,
    // damped each against its critical rate and turned back by the same
    // rotation, so that undamped motion neither gains nor loses energy.
    const vec2 r(dBob.x * n.y - dBob.y * n.x, dBob.x * n.x + dBob.y * n.y);
    // For a bob straight below, n is (0, 1) and r equals dBob: x is swing, y is stretch.
    const vec2 q(-((driver->getAngleDamping() * r.x) * critAngle), -((r.y * driver->getLengthDamping()) * critLength));
    const vec2 e(q.x * n.y + q.y * n.x, -q.x * n.x + q.y * n.y);
    a = a + e;
    setD(dBobIndex_, a.x);
    setD(dBobIndex_ + 1, a.y);
}

void SpringPendulum::tick(float h) {
    // No angle is taken first: eval() measures the rod from the anchor itself, so a moved anchor
    // acts through the spring force.
    PhysicsSystem::tick(h);
    driver->output = bob;
}

void SpringPendulum::updateAnchor() { bob = driver->anchor + vec2(0.0f, driver->getLength()); }

void SpringPendulum::drawDebug(const svmath::mat4& matrix) { drawRod(*driver, bob, matrix); }

}  // namespace sv
