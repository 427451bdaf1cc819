#pragma once
// The demo's puppet, Mira: her layers as parts of a node tree, the
// parameters the visual-novel runtime animates (breath, blinks, head and
// body turns, mouth shape and width, eyebrows) bound to those parts, masks
// that keep her irises inside the whites of her eyes, and a pendulum that
// swings the flower in her hair as she moves.
//
// Puppet units: the origin is the bottom centre of the figure, y grows
// downwards; she is about 2400 units tall.

#include <memory>

#include "art.hpp"

namespace sv {
class Puppet;
}

namespace demo::puppet {

// Needs a current GL context with the puppet renderer started (textures).
std::unique_ptr<sv::Puppet> buildMira(const Palette& palette);

}  // namespace demo::puppet
