/*
 * Draws a line of text through the shared GameFont and derives its rectangles from the measured
 * text. scissorArea measures at the calculated position, area pads that result, and onDraw starts
 * the text at the padded corner. Each of them goes through font(), which selects the label's size
 * first.
 */
#include "engine/ui/widgets/label.hpp"

#include <cmath>
#include <limits>

#include "bind/exception.hpp"
#include "engine/render/texture/font.hpp"

namespace ov {

namespace {
// Toward zero; NaN gives 0 and values beyond the integer range the nearest
// end of it (a plain conversion would be undefined there).
std::int32_t truncated(float v) {
    if (std::isnan(v)) return 0;
    if (v <= static_cast<float>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    // The largest 32-bit integer rounds up to 2147483648 as a float, so >= is needed to keep that
    // value away from the conversion.
    if (v >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}
}  // namespace

Label::Label() : Widget("Label") {}

Font& Label::font() const {
    if (!GameFont) throw bind::Exception("A label draws with GameFont, and the font system has not started");
    GameFont->setSize(fontSize);
    return *GameFont;
}

void Label::onUpdate() {}

svmath::vec4i Label::scissorArea() {
    const svmath::vec2 size = font().measure(text);
    const svmath::vec2 at = calculatedPosition();
    return svmath::vec4i(truncated(at.x), truncated(at.y), truncated(size.x), truncated(size.y));
}

svmath::vec4 Label::area() {
    const svmath::vec4i s = scissorArea();
    // A scissor area of (10, 20, 100, 24) becomes (6, 16, 108, 32).
    return svmath::vec4(static_cast<float>(s.x) - 4, static_cast<float>(s.y) - 4,
                        static_cast<float>(s.z) + 8, static_cast<float>(s.w) + 8);
}

void Label::onDraw() {
    Font& f = font();
    const svmath::vec4 a = area();
    f.draw(text, svmath::vec2(a.x, a.y), svmath::vec4(1, 1, 1, 1));
    f.flush();
}

}  // namespace ov
