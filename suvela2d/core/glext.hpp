#pragma once
// Which extensions the current GL context offers.

namespace sv {

// Whether the context lists the extension (exact name, e.g.
// "GL_KHR_blend_equation_advanced"). Asks the driver on every call: callers
// keep the answer.
bool svcContextOffers(const char* extension);

}  // namespace sv
