/*
 * Edits one text held in file-level state, so a single input can run at a time. TextInput::update
 * routes events while reading is set: typed text goes to insert, the input method's draft to
 * composition_, and keys to keyDown. Edits build a new string and pass it through setText, whose
 * clampPositions restores the rule that cursor_ and cursor_ + selection_ lie inside the text on
 * character boundaries. The slicing code relies on that rule. A non-empty composition_ switches
 * off the editing keys, which then belong to the input method.
 */
#include "engine/input/textinput.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/strings.hpp"

namespace ov {
namespace {

bool reading = false;
std::string text;
std::int32_t cursor_ = 0;
std::int32_t selection_ = 0;
std::string composition_;
std::int32_t ccursor = 0;
std::int32_t cselection = 0;

constexpr std::uint16_t LeftShift = KMOD_LSHIFT, RightShift = KMOD_RSHIFT;
constexpr std::uint16_t LeftCtrl = KMOD_LCTRL, RightCtrl = KMOD_RCTRL;

bool composing() { return !composition_.empty(); }

std::size_t at(std::int32_t offset) { return static_cast<std::size_t>(offset); }

// Moves an offset that lies inside a character back to that character's start.
std::int32_t snapToChar(std::int32_t offset) {
    if (offset <= 0) return 0;
    const std::size_t prev = ovUtf8PrevChar(text, at(offset));
    // An offset is inside a character when the one before it reaches past the offset. In a text of
    // one two-byte character, offset 1 gives 0 + 2 > 1 and snaps to 0, while offset 2 stays.
    return prev + ovUtf8CharLength(text, prev) > at(offset) ? static_cast<std::int32_t>(prev) : offset;
}

// Keeps the cursor and the selection inside the text and on character
// boundaries, so that no edit can slice past its end. Called whenever the
// text or the composition changes.
void clampPositions() {
    const auto size = static_cast<std::int32_t>(text.size());
    cursor_ = snapToChar(std::clamp(cursor_, 0, size));
    // The cursor is settled first, because the selection is limited by what follows it. The end is
    // snapped, then turned back into a length: with 5 one-byte characters, cursor 3 and selection
    // 10, the length becomes 2.
    selection_ = snapToChar(cursor_ + std::clamp(selection_, 0, size - cursor_)) - cursor_;
}

void setText(std::string value) {
    text = std::move(value);
    clampPositions();
}

std::size_t charLengthAt(std::int32_t offset) { return ovUtf8CharLength(text, at(offset)); }
std::int32_t prevChar(std::int32_t offset) {
    return static_cast<std::int32_t>(ovUtf8PrevChar(text, at(offset)));
}

// The typed text replaces the selection; the cursor moves past it.
void insert(std::string_view typed) {
    // Both slices need the old positions, so these change only afterwards. Typing X over abcd with
    // cursor 1 and selection 2 joins a, X and d, and leaves the cursor at 2.
    std::string next = text.substr(0, at(cursor_));
    next += typed;
    next += std::string_view(text).substr(at(cursor_ + selection_));
    cursor_ += static_cast<std::int32_t>(typed.size());
    selection_ = 0;
    setText(std::move(next));
}

// Removes `length` bytes at `offset`; the cursor stays where it is.
void erase(std::int32_t offset, std::int32_t length) {
    std::string next = text;
    next.erase(at(offset), at(length));
    setText(std::move(next));
}

void deleteSelection() {
    erase(cursor_, selection_);
    selection_ = 0;
}

// An equality test, not a bit test: a further modifier such as Caps Lock, or both keys of the pair
// held, makes it false.
bool exactly(std::uint16_t mod, std::uint16_t a, std::uint16_t b) { return mod == a || mod == b; }

void paste() {
    if (!SDL_HasClipboardText()) return;
    char* clip = SDL_GetClipboardText();
    if (!clip) return;
    std::string typed(clip);
    // SDL allocates the clipboard text for the caller, who must free it; typed already holds a
    // copy.
    SDL_free(clip);
    insert(typed);
}

void keyDown(const SDL_KeyboardEvent& key) {
    const SDL_Keycode code = key.keysym.sym;
    const std::uint16_t mod = key.keysym.mod;
    const bool shift = exactly(mod, LeftShift, RightShift);
    const bool ctrl = exactly(mod, LeftCtrl, RightCtrl);
    const auto size = static_cast<std::int32_t>(text.size());

    switch (code) {
        case SDLK_RETURN:
            if (TextInput::returnEndsInput && !composing()) TextInput::endTextInput();
            break;
        case SDLK_BACKSPACE:
            if (text.empty() || composing()) break;
            if (selection_ > 0) {
                deleteSelection();
            } else if (cursor_ > 0) {
                const std::int32_t start = prevChar(cursor_);
                const std::int32_t length = cursor_ - start;
                // Moved before the erase, which does not shift the cursor back. With a one-byte
                // and a two-byte character and cursor 3, start is 1 and length 2, so the cursor
                // ends at 1.
                cursor_ = start;
                erase(start, length);
            }
            break;
        case SDLK_DELETE:
            if (text.empty() || composing()) break;
            if (selection_ > 0) {
                deleteSelection();
            } else if (cursor_ < size) {
                erase(cursor_, static_cast<std::int32_t>(charLengthAt(cursor_)));
            }
            break;
        case SDLK_LEFT:
            if (text.empty() || composing()) break;
            if (shift) {
                // Shift moves only the selection's right end; cursor_ stays as its fixed start, so
                // the selection can shrink to nothing but not extend to the left.
                if (selection_ > 0) selection_ = prevChar(cursor_ + selection_) - cursor_;
            } else if (cursor_ > 0) {
                cursor_ = prevChar(cursor_);
                selection_ = 0;
            }
            break;
        case SDLK_RIGHT:
            if (text.empty() || composing()) break;
            if (shift) {
                if (cursor_ + selection_ < size)
                    selection_ += static_cast<std::int32_t>(charLengthAt(cursor_ + selection_));
            } else if (cursor_ < size) {
                cursor_ += static_cast<std::int32_t>(charLengthAt(cursor_));
                selection_ = 0;
            }
            break;
        case SDLK_v:
            if (ctrl && !composing()) paste();
            break;
        case SDLK_c:
            if (ctrl && !composing()) SDL_SetClipboardText(text.c_str());
            break;
        default:
            break;
    }
}

}  // namespace

bool TextInput::returnEndsInput = true;

void TextInput::startTextInput(std::string initial) {
    setText(std::move(initial));
    reading = true;
    SDL_StartTextInput();
}

std::string TextInput::endTextInput() {
    std::string result = text;
    reading = false;
    SDL_StopTextInput();
    // With the positions back at 0, a start that follows an end begins with the cursor at the
    // front; text itself is left for copyText().
    cselection = ccursor = cursor_ = selection_ = 0;
    composition_.clear();
    return result;
}

bool TextInput::isInputting() { return reading; }
bool TextInput::isComposing() { return composing(); }
std::string TextInput::copyText() { return text; }

std::string TextInput::textWithComposition() {
    std::string out = text.substr(0, at(cursor_));
    out += composition_;
    // The composition's selection is SDL's value; it cannot reach past the end.
    const std::int32_t rest =
        cursor_ + std::clamp(cselection, 0, static_cast<std::int32_t>(text.size()) - cursor_);
    out += std::string_view(text).substr(at(rest));
    return out;
}

void TextInput::setInputArea(svmath::rect area) {
    // Whole pixels that cover the area.
    const float left = std::floor(area.x), top = std::floor(area.y);
    // The size comes from the rounded edges, not from a rounded width: x 10.4 and width 5.2 give
    // left 10, right 16 and width 6.
    SDL_Rect r{static_cast<int>(left), static_cast<int>(top),
               static_cast<int>(std::ceil(area.x + area.width) - left),
               static_cast<int>(std::ceil(area.y + area.height) - top)};
    SDL_SetTextInputRect(&r);
}

void TextInput::update(const SDL_Event& event) {
    if (!reading) return;
    switch (event.type) {
        case SDL_TEXTINPUT:
            // The event's text is a fixed array; strnlen keeps the read inside it even without a
            // terminator.
            insert(std::string_view(event.text.text, strnlen(event.text.text, sizeof event.text.text)));
            break;
        case SDL_TEXTEDITING:
            // An empty editing text ends the composition and gives the editing keys their effect
            // back.
            composition_.assign(event.edit.text, strnlen(event.edit.text, sizeof event.edit.text));
            ccursor = event.edit.start;
            cselection = event.edit.length;
            clampPositions();
            break;
        case SDL_KEYDOWN:
            keyDown(event.key);
            break;
        default:
            break;
    }
}

std::int32_t TextInput::cursor() { return cursor_; }
std::int32_t TextInput::selection() { return selection_; }
const std::string& TextInput::composition() { return composition_; }
std::int32_t TextInput::compositionCursor() { return ccursor; }
std::int32_t TextInput::compositionSelection() { return cselection; }

void TextInput::resetForTests() {
    reading = false;
    returnEndsInput = true;
    text.clear();
    composition_.clear();
    cursor_ = selection_ = ccursor = cselection = 0;
}

}  // namespace ov
