/*
 * Turns clip rectangles measured down from the window's top into OpenGL scissor boxes measured up
 * from its bottom, and switches the scissor test that applies them.
 */
#include "engine/ui/ui.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "bind/exception.hpp"
#include "bind/gl.hpp"
#include "engine/core/window.hpp"

namespace ov::UI {

namespace {
GLint clampToInt(std::int64_t v) {
    return static_cast<GLint>(std::clamp<std::int64_t>(v, std::numeric_limits<GLint>::min(),
                                                       std::numeric_limits<GLint>::max()));
}
}  // namespace

void setScissor(svmath::vec4i r) {
    if (!GameWindow) throw bind::Exception("The UI clips to the game window, and there is none");
    const std::int64_t windowHeight = GameWindow->height();
    // Summed in 64 bits so that extreme values cannot overflow before the clamp; in a window 720
    // pixels high, y 10 and height 100 give 610.
    const std::int64_t bottom = windowHeight - (std::int64_t{r.y} + r.w);
    glScissor(r.x, clampToInt(bottom), r.z, r.w);
}

void begin() { glEnable(GL_SCISSOR_TEST); }
void end() { glDisable(GL_SCISSOR_TEST); }

}  // namespace ov::UI
