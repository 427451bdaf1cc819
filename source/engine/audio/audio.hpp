#pragma once
// The engine's audio: streams, mixer, sounds, music, and the OpenAL
// listener. The OpenAL device and context are opened at engine start-up.

#include "engine/audio/astream.hpp"
#include "engine/audio/mixer.hpp"
#include "engine/audio/music.hpp"
#include "engine/audio/sound.hpp"
#include "svmath/linalg.hpp"

namespace ov {

void setListenerPosition(svmath::vec3 position);
// The position as OpenAL reports it; NaN components when it reports nothing.
svmath::vec3 getListenerPosition();

}  // namespace ov
