#pragma once
// One line of UTF-8 text edited from SDL's text, editing and key events: a
// cursor, a selection that starts at the cursor, the input method's
// composition and the clipboard. Positions are byte offsets into the text and
// always lie on character boundaries. While no input runs, events are ignored.

#include <cstdint>
#include <string>

#include "bind/sdl2.hpp"
#include "svmath/linalg.hpp"

namespace ov {

class TextInput {
public:
    // Starts editing `initial`. Cursor and selection keep their values, held
    // inside the new text.
    static void startTextInput(std::string initial);
    // Stops editing and returns the text, which stays readable with copyText()
    // until the next start.
    static std::string endTextInput();

    static bool isInputting();
    static bool isComposing();
    static std::string copyText();
    // The text with the composition shown at the cursor.
    static std::string textWithComposition();
    // Tells the input method where the edited text is on screen (window pixels).
    static void setInputArea(svmath::rect area);

    // Handles one event from the main loop's poll.
    static void update(const SDL_Event& event);

    // Whether Return ends the input (true at start).
    static bool returnEndsInput;

    static std::int32_t cursor();
    static std::int32_t selection();
    static const std::string& composition();
    static std::int32_t compositionCursor();
    static std::int32_t compositionSelection();

    // Back to the state at program start, without calling SDL (tests only).
    static void resetForTests();
};

}  // namespace ov
