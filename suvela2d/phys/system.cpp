/*
 * Integrates registered floats in place: tick saves them, then repeatedly writes a trial state
 * through the pointers and calls eval, which reports slopes through setD into derivative_.
 * Registration order fixes the index that refs_, derivative_ and the state lists share.
 */
#include "suvela2d/phys/system.hpp"

#include <algorithm>
#include <cmath>

namespace sv {

std::size_t PhysicsSystem::addVariable(float* variable) {
    const std::size_t index = refs_.size();
    variableMap_[variable] = index;
    refs_.push_back(variable);
    derivative_.resize(refs_.size(), 0.0f);
    return index;
}

std::size_t PhysicsSystem::addVariable(svmath::vec2* variable) {
    const std::size_t index = addVariable(&variable->data[0]);
    (void)addVariable(&variable->data[1]);
    return index;
}

void PhysicsSystem::setD(const float& variable, float value) {
    // Lookup is by address, so the slope for a copy of a registered variable is silently dropped.
    if (const auto it = variableMap_.find(&variable); it != variableMap_.end()) setD(it->second, value);
}

void PhysicsSystem::setD(const svmath::vec2& variable, svmath::vec2 value) {
    setD(variable.data[0], value.x);
    setD(variable.data[1], value.y);
}

void PhysicsSystem::stateInto(std::vector<float>& out) const {
    out.resize(refs_.size());
    for (std::size_t i = 0; i < refs_.size(); ++i) out[i] = *refs_[i];
}

std::vector<float> PhysicsSystem::getState() const {
    std::vector<float> out;
    stateInto(out);
    return out;
}

void PhysicsSystem::setState(std::span<const float> values) {
    const std::size_t n = std::min(values.size(), refs_.size());
    for (std::size_t i = 0; i < n; ++i) *refs_[i] = values[i];
}

void PhysicsSystem::tick(float h) {
    const std::size_t n = refs_.size();
    stateInto(cur_);
    derivative_.assign(n, 0.0f);

    eval(t);
    k1_ = derivative_;
    for (std::size_t i = 0; i < n; ++i) *refs_[i] = k1_[i] * h * 0.5f + cur_[i];
    eval(t + 0.5f * h);
    k2_ = derivative_;
    for (std::size_t i = 0; i < n; ++i) *refs_[i] = k2_[i] * h * 0.5f + cur_[i];
    eval(0.5f * h + t);
    k3_ = derivative_;
    for (std::size_t i = 0; i < n; ++i) *refs_[i] = k3_[i] * h + cur_[i];
    eval(t + h);
    k4_ = derivative_;

    for (std::size_t i = 0; i < n; ++i) {
        // With slope equal to value, start 1 and h 1 give slopes 1, 1.5, 1.75, 2.75 and 1 + 10.25
        // / 6, about 2.708.
        const float v = ((2.0f * k3_[i] + (2.0f * k2_[i] + k1_[i])) + k4_[i]) * h / 6.0f + cur_[i];
        if (!std::isfinite(v)) {
            // Earlier variables already hold results and the others still hold the last trial
            // state, so all need restoring; t advances regardless.
            setState(cur_);
            break;
        }
        *refs_[i] = v;
    }
    t = t + h;
}

}  // namespace sv
