// A small classic fourth-order Runge-Kutta integrator over a set of float
// variables that a subclass registers (addresses of its own fields). Each
// step evaluates the subclass's derivative four times (eval writes it through
// setD) and moves every variable; a step whose result is not finite is undone
// as a whole, so a system that cannot move stays where it is.
//
// Ticks reuse the system's scratch lists: a step does not allocate once the
// lists have the number of variables.
#pragma once

#include <cstddef>
#include <span>
#include <unordered_map>
#include <vector>

#include "svmath/linalg.hpp"

namespace sv {

class PhysicsSystem {
public:
    // The system's time, advanced by every tick.
    float t = 0.0f;

    PhysicsSystem() = default;
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;
    virtual ~PhysicsSystem() = default;

    // Registers a variable; its index is the number registered before it. A
    // vec2 registers x, then y (the index of x is returned). The variable must
    // outlive the system (it is normally one of the subclass's fields).
    virtual std::size_t addVariable(float* variable);
    virtual std::size_t addVariable(svmath::vec2* variable);
    // The derivative of a registered variable, for the step being evaluated.
    virtual void setD(std::size_t index, float value) { derivative_[index] = value; }
    virtual void setD(const float& variable, float value);
    virtual void setD(const svmath::vec2& variable, svmath::vec2 value);
    // The values of the registered variables, in registration order.
    virtual std::vector<float> getState() const;
    // Writes values[i] into variable i (as many as both have).
    virtual void setState(std::span<const float> values);
    // Writes the derivative of every variable at time t (the variables hold
    // the state to evaluate).
    virtual void eval(float t) = 0;
    // One step of length h.
    virtual void tick(float h);
    // Back to rest below the driver's anchor.
    virtual void updateAnchor() = 0;
    virtual void drawDebug(const svmath::mat4& matrix) = 0;

    std::size_t variableCount() const noexcept { return refs_.size(); }
    const std::vector<float>& derivative() const noexcept { return derivative_; }

private:
    void stateInto(std::vector<float>& out) const;

    std::unordered_map<const float*, std::size_t> variableMap_;
    std::vector<float*> refs_;
    std::vector<float> derivative_;
    // A step's start state and its four slopes, reused.
    std::vector<float> cur_, k1_, k2_, k3_, k4_;
};

}  // namespace sv
