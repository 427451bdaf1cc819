#pragma once
// A widget that draws one text in white with the current font, GameFont.
// Its position is in window pixels (see widget.hpp).

#include <cstdint>
#include <string>

#include "engine/ui/widget.hpp"

namespace ov {

class Font;

class Label : public Widget {
public:
    Label();

    void onUpdate() override;
    // The text at (area().x, area().y) in white, then GameFont is flushed.
    void onDraw() override;
    // scissorArea() grown by 4 pixels on every side.
    svmath::vec4 area() override;
    // (position, measured text size) of the text at fontSize, each truncated
    // toward zero.
    svmath::vec4i scissorArea() override;

    std::u32string text;
    std::int32_t fontSize = 24;

private:
    // GameFont at fontSize; throws when the font system has not started.
    Font& font() const;
};

}  // namespace ov
