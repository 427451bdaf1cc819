// The two systems a SimplePhysics driver runs: a rigid pendulum (angle and
// angular velocity) and a spring pendulum (the bob's position and velocity),
// both hanging from the driver's anchor under the driver's gravity. Their
// ticks leave the bob's position in the driver's `output`.
#pragma once

#include "suvela2d/phys/system.hpp"
#include "svmath/linalg.hpp"

namespace sv {

class SimplePhysics;

class Pendulum : public PhysicsSystem {
public:
    SimplePhysics* driver;
    svmath::vec2 bob{0.0f, 0.0f};
    float angle = 0.0f;
    float dAngle = 0.0f;

    // Registers angle and dAngle.
    explicit Pendulum(SimplePhysics& owner);

    // θ'' = −(g/L)·sin θ − ζ·θ'·2·sqrt(g/L), ζ the angle damping.
    void eval(float t) override;
    // Takes the angle from where the bob hangs relative to the (possibly
    // moved) anchor, steps, and puts the bob back at the length.
    void tick(float h) override;
    void updateAnchor() override;
    void drawDebug(const svmath::mat4& matrix) override;

private:
    std::size_t angleIndex_, dAngleIndex_;
};

class SpringPendulum : public PhysicsSystem {
public:
    SimplePhysics* driver;
    svmath::vec2 bob{0.0f, 0.0f};
    svmath::vec2 dBob{0.0f, 0.0f};

    // Registers bob.x, bob.y, dBob.x, dBob.y.
    explicit SpringPendulum(SimplePhysics& owner);

    // Gravity, the spring along the line to the anchor and the damping of the
    // velocity's swing and stretch components (relative to critical damping).
    void eval(float t) override;
    void tick(float h) override;
    void updateAnchor() override;
    void drawDebug(const svmath::mat4& matrix) override;

private:
    std::size_t bobIndex_, dBobIndex_;
};

}  // namespace sv
