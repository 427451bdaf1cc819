#include "runtime/ingame/scene_calls.hpp"

// The puppet renderer is not part of the build yet: without it there is no
// puppet to draw, and these calls have nothing to do.

namespace ov::runtime {

void ovSceneInit(double (*)()) {}
void ovSceneClockUpdate() {}
void ovSceneBegin(int, int) {}
void ovSceneEnd() {}
void ovSceneDraw(svmath::vec4) {}

}  // namespace ov::runtime
