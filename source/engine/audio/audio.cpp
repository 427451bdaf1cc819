#include "engine/audio/audio.hpp"

#include "bind/openal.hpp"

namespace ov {

void setListenerPosition(svmath::vec3 position) {
    alListener3f(AL_POSITION, position[0], position[1], position[2]);
}

svmath::vec3 getListenerPosition() {
    svmath::vec3 position;  // NaN until OpenAL fills it in
    alGetListener3f(AL_POSITION, &position[0], &position[1], &position[2]);
    return position;
}

}  // namespace ov
