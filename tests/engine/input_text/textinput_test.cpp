/*
 * Feeds hand-built SDL events to TextInput and checks the text, cursor, selection and composition
 * that result. The helpers typed, editing and key build the events, and the fixture's send hands
 * them straight to TextInput::update, so SDL's event queue plays no part. TextInput keeps its
 * state in statics, which is why the fixture resets it around each test. Cursor and selection
 * count UTF-8 bytes, while key presses move by whole characters: é takes 2 bytes, あ and か take 3.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bind/sdl2.hpp"
#include "engine/input/textinput.hpp"

namespace {

using ov::TextInput;

// SDL with the dummy video driver: text input and the clipboard work without
// a display.
class SdlEnvironment : public testing::Environment {
public:
    // The order matters: the bindings must be loaded before SDL is called, and SDL picks its video
    // driver during SDL_Init, so the hint has to be set by then.
    void SetUp() override {
        ASSERT_EQ(bind::loadSDL2(), bind::LoadResult::Loaded);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
};
// Initialising this constant registers the environment before main runs the tests. GoogleTest owns
// the object from then on and deletes it itself.
const auto* const sdl = testing::AddGlobalTestEnvironment(new SdlEnvironment);

// The event starts zeroed and the last byte of the field is never written, so the text is always
// terminated; anything longer than the field less one byte is cut.
SDL_Event typed(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}

SDL_Event editing(const char* text, int start, int length) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::strncpy(e.edit.text, text, sizeof e.edit.text - 1);
    e.edit.start = start;
    e.edit.length = length;
    return e;
}

// The modifier argument is the whole modifier state of the press, so combinations such as Ctrl
// with Caps Lock are passed as one mask.
SDL_Event key(SDL_Keycode code, std::uint16_t mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = code;
    e.key.keysym.mod = mod;
    return e;
}

class TextInputTest : public testing::Test {
protected:
    void SetUp() override { TextInput::resetForTests(); }
    void TearDown() override {
        // A test may leave an input open, so it is ended before the state is reset; tests that
        // ended it with Return skip this.
        if (TextInput::isInputting()) TextInput::endTextInput();
        TextInput::resetForTests();
    }
    static void send(const SDL_Event& e) { TextInput::update(e); }
    static void send(SDL_Keycode code, std::uint16_t mod = KMOD_NONE, int times = 1) {
        for (int i = 0; i < times; ++i) send(key(code, mod));
    }
};

TEST_F(TextInputTest, IgnoresEventsWhileNotReading) {
    send(typed("x"));
    EXPECT_EQ(TextInput::copyText(), "");
    EXPECT_FALSE(TextInput::isInputting());
}

// The two insertions take the cursor to 2 and then 4. Left goes back over the 2 bytes of é to 2,
// then to 1, so X lands after a and leaves the cursor at 2.
TEST_F(TextInputTest, TypingInsertsAtTheCursor) {
    TextInput::startTextInput("");
    EXPECT_TRUE(TextInput::isInputting());
    send(typed("ab"));
    send(typed("\xC3\xA9"));  // é
    EXPECT_EQ(TextInput::copyText(), "ab\xC3\xA9");
    EXPECT_EQ(TextInput::cursor(), 4);
    send(SDLK_LEFT, KMOD_NONE, 2);  // over é, then over b
    send(typed("X"));
    EXPECT_EQ(TextInput::copyText(), "aXb\xC3\xA9");
    EXPECT_EQ(TextInput::cursor(), 2);
}

TEST_F(TextInputTest, BackspaceRemovesAWholeCharacter) {
    TextInput::startTextInput("");
    send(typed("a\xC3\xA9"));
    send(SDLK_BACKSPACE);
    EXPECT_EQ(TextInput::copyText(), "a");
    EXPECT_EQ(TextInput::cursor(), 1);
    // The first press removes a, the other two find the cursor at 0 and change nothing.
    send(SDLK_BACKSPACE, KMOD_NONE, 3);  // stops at the start
    EXPECT_EQ(TextInput::copyText(), "");
    EXPECT_EQ(TextInput::cursor(), 0);
}

TEST_F(TextInputTest, DeleteRemovesTheCharacterAtTheCursor) {
    // Starting with a text does not move the cursor to its end: it is still 0, so Delete takes all
    // 3 bytes of あ.
    TextInput::startTextInput("\xE3\x81\x82z");  // あz
    send(SDLK_DELETE);
    EXPECT_EQ(TextInput::copyText(), "z");
    EXPECT_EQ(TextInput::cursor(), 0);
    send(SDLK_RIGHT);
    send(SDLK_DELETE);  // at the end: nothing
    EXPECT_EQ(TextInput::copyText(), "z");
}

// Shift with an arrow leaves the cursor as the anchor and changes only the selection's length.
// Typing then replaces bytes 0 to 2 with x and puts the cursor after it.
TEST_F(TextInputTest, ShiftSelectsAndTypingReplacesTheSelection) {
    TextInput::startTextInput("abc");
    send(SDLK_RIGHT, KMOD_LSHIFT, 2);
    EXPECT_EQ(TextInput::cursor(), 0);
    EXPECT_EQ(TextInput::selection(), 2);
    send(typed("x"));
    EXPECT_EQ(TextInput::copyText(), "xc");
    EXPECT_EQ(TextInput::cursor(), 1);
    EXPECT_EQ(TextInput::selection(), 0);
}

TEST_F(TextInputTest, SelectionGrowsAndShrinksByCharactersWithinTheText) {
    TextInput::startTextInput("a\xC3\xA9");
    // The selection goes to 1, then to 3 after é, and the remaining three presses leave it there.
    send(SDLK_RIGHT, KMOD_RSHIFT, 5);  // stops at the end
    EXPECT_EQ(TextInput::selection(), 3);
    send(SDLK_LEFT, KMOD_LSHIFT);  // shrinks by é
    EXPECT_EQ(TextInput::selection(), 1);
    // Shift together with another modifier is no selection: a plain move.
    send(SDLK_RIGHT, KMOD_LSHIFT | KMOD_CAPS);
    // The plain Right steps from the cursor at 0 over a, not from the selection's end, and drops
    // the selection.
    EXPECT_EQ(TextInput::cursor(), 1);
    EXPECT_EQ(TextInput::selection(), 0);
}

TEST_F(TextInputTest, BackspaceDeletesTheSelectionAndKeepsTheCursor) {
    TextInput::startTextInput("hello");
    // The cursor at 1 and a selection of 3 cover "ell". Backspace removes just that and not also
    // the h before the cursor.
    send(SDLK_RIGHT);
    send(SDLK_RIGHT, KMOD_LSHIFT, 3);
    send(SDLK_BACKSPACE);
    EXPECT_EQ(TextInput::copyText(), "ho");
    EXPECT_EQ(TextInput::cursor(), 1);
    EXPECT_EQ(TextInput::selection(), 0);
}

TEST_F(TextInputTest, CtrlVPastesAndCtrlCCopies) {
    TextInput::startTextInput("ab");
    // Nothing is selected here, and Ctrl+C copies the whole text.
    send(SDLK_c, KMOD_RCTRL);
    char* clip = SDL_GetClipboardText();
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip, "ab");
    // SDL allocates the returned string for the caller, who must release it with SDL_free.
    SDL_free(clip);

    ASSERT_EQ(SDL_SetClipboardText("\xE3\x81\x82!"), 0);
    send(SDLK_RIGHT, KMOD_LSHIFT);  // select a
    send(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(TextInput::copyText(), "\xE3\x81\x82!b");
    // The pasted text is 3 + 1 bytes long and replaces the selected a at 0, so the cursor ends at
    // 4.
    EXPECT_EQ(TextInput::cursor(), 4);
    EXPECT_EQ(TextInput::selection(), 0);

    // Caps Lock on: the modifier state is not exactly Ctrl.
    send(SDLK_v, KMOD_LCTRL | KMOD_CAPS);
    EXPECT_EQ(TextInput::copyText(), "\xE3\x81\x82!b");
}

TEST_F(TextInputTest, CompositionBlocksEditingAndShowsAtTheCursor) {
    TextInput::startTextInput("ab");
    send(SDLK_RIGHT);
    send(editing("\xE3\x81\x8B", 1, 0));  // か
    EXPECT_TRUE(TextInput::isComposing());
    // This is the start value of the editing event, 1 for one character, and not the 3 bytes that
    // か takes.
    EXPECT_EQ(TextInput::compositionCursor(), 1);
    EXPECT_EQ(TextInput::textWithComposition(), "a\u304Bb");

    // None of these keys may reach the text while a composition is open, since they belong to the
    // input method.
    send(SDLK_BACKSPACE);
    send(SDLK_LEFT);
    send(SDLK_RETURN);  // composing: does not end the input
    EXPECT_TRUE(TextInput::isInputting());
    EXPECT_EQ(TextInput::copyText(), "ab");
    EXPECT_EQ(TextInput::cursor(), 1);

    // The input method commits: the composition empties, the text arrives.
    send(editing("", 0, 0));
    send(typed("\xE3\x81\x8B"));
    EXPECT_FALSE(TextInput::isComposing());
    EXPECT_EQ(TextInput::copyText(), "a\u304Bb");
}

TEST_F(TextInputTest, CompositionSelectionNeverReachesPastTheText) {
    TextInput::startTextInput("ab");
    send(SDLK_RIGHT);
    // The event claims a selection of 30 in a composition of two characters; the shown text must
    // still be just those two after the a.
    send(editing("xy", 0, 30));
    EXPECT_EQ(TextInput::textWithComposition(), "axy");
}

TEST_F(TextInputTest, ReturnEndsTheInputAndTheTextStaysReadable) {
    TextInput::startTextInput("name");
    send(SDLK_RIGHT, KMOD_LSHIFT);
    send(SDLK_RETURN);
    EXPECT_FALSE(TextInput::isInputting());
    EXPECT_EQ(TextInput::copyText(), "name");
    EXPECT_EQ(TextInput::cursor(), 0);
    EXPECT_EQ(TextInput::selection(), 0);
}

TEST_F(TextInputTest, ReturnKeepsReadingWhenItDoesNotEndTheInput) {
    TextInput::returnEndsInput = false;
    TextInput::startTextInput("x");
    send(SDLK_RETURN);
    EXPECT_TRUE(TextInput::isInputting());
}

TEST_F(TextInputTest, StartingWithAShorterTextClampsTheKeptCursor) {
    TextInput::startTextInput("abcdef");
    send(SDLK_RIGHT, KMOD_NONE, 5);
    send(SDLK_RIGHT, KMOD_LSHIFT);
    // A second start keeps the cursor and the selection, held inside the new
    // text: every edit afterwards stays in bounds.
    TextInput::startTextInput("\xC3\xA9");
    // The kept cursor 5 is cut to the 2 bytes of é, which leaves no room for the selection of 1.
    EXPECT_EQ(TextInput::cursor(), 2);
    EXPECT_EQ(TextInput::selection(), 0);
    send(SDLK_DELETE);
    send(typed("!"));
    EXPECT_EQ(TextInput::copyText(), "\xC3\xA9!");

    TextInput::startTextInput("\xC3\xA9\xC3\xA9");  // the cursor (3) would sit inside the second é
    // The characters of the new text begin at bytes 0 and 2, so 3 falls back to 2. Backspace then
    // removes the first é whole instead of splitting one.
    EXPECT_EQ(TextInput::cursor(), 2);
    send(SDLK_BACKSPACE);
    EXPECT_EQ(TextInput::copyText(), "\xC3\xA9");
    EXPECT_EQ(TextInput::cursor(), 0);
}

// The event is filled by hand because typed() would leave a zero at the end. Reading must stop at
// the field's size and not search on for a terminator.
TEST_F(TextInputTest, TypedTextIsCutAtThe32ByteField) {
    TextInput::startTextInput("");
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::memset(e.text.text, 'q', sizeof e.text.text);  // no terminating zero
    send(e);
    EXPECT_EQ(TextInput::copyText(), std::string(sizeof e.text.text, 'q'));
}

}  // namespace
