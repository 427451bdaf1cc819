// What the speech box accepts from a script: well-formed UTF-8 of at most
// MaxTextLength characters, in a line, its speaker's name, a question and
// each option. Anything else throws and leaves the shown line as it was.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/strings.hpp"
#include "runtime/elements/dialogue.hpp"

namespace {

using ov::runtime::DialogueRenderer;

constexpr std::size_t Limit = DialogueRenderer::MaxTextLength;

// `count` copies of one character.
std::string repeat(const std::string& character, std::size_t count) {
    std::string out;
    out.reserve(character.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += character;
    return out;
}

using Push = std::function<void(DialogueRenderer&, const std::string&)>;

struct Where {
    const char* name;
    Push push;
    const char* what;  // how the message names the text
};

const std::vector<Where> places = {
    {"line", [](DialogueRenderer& r, const std::string& t) { r.push("Ava", t); }, "A line"},
    {"name", [](DialogueRenderer& r, const std::string& t) { r.push(t, "Hi"); }, "A speaker's name"},
    {"question", [](DialogueRenderer& r, const std::string& t) { r.pushQuestions(t, {"a", "b"}); }, "A question"},
    {"option", [](DialogueRenderer& r, const std::string& t) { r.pushQuestions("Well?", {"a", t}); }, "An option"},
};

// The renderer shows "Before" from "Kai", partly typed.
void showBefore(DialogueRenderer& r) {
    r.push("Kai", "Before");
    for (int i = 0; i < 5; ++i) r.update();
}

void expectBeforeKept(const DialogueRenderer& r) {
    EXPECT_EQ(r.text(), U"Before");
    EXPECT_EQ(r.getSpeaker(), "Kai");
    EXPECT_EQ(r.speakerText(), U"Kai");
    EXPECT_EQ(r.cursor(), 1);
    EXPECT_FALSE(r.isQuestion());
}

TEST(ScriptText, InvalidUtf8IsRefusedWithTheBytePositionAndTheShownLineStays) {
    struct Case {
        const char* text;
        std::size_t at;
    };
    const std::vector<Case> cases = {
        {"ab\xff", 2},          // a byte that never starts a character
        {"\x80", 0},            // a stray continuation byte
        {"caf\xc3", 3},         // cut short at the end
        {"\xc0\xaf", 0},        // an overlong form
        {"x\xed\xa0\x80", 1},   // a surrogate
        {"\xf4\x90\x80\x80", 0},  // above U+10FFFF
        {"ok \xe2\x82", 3},     // a truncated three-byte character
    };
    for (const Where& w : places)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + " " + ::testing::PrintToString(std::string(c.text)));
            DialogueRenderer r;
            showBefore(r);
            try {
                w.push(r, c.text);
                ADD_FAILURE() << "accepted";
            } catch (const ov::Utf8Exception& e) {
                EXPECT_EQ(std::string(e.what()), "Invalid UTF-8 sequence at byte " + std::to_string(c.at));
            }
            expectBeforeKept(r);
        }
}

TEST(ScriptText, WellFormedTextOfAnyPlaneIsAccepted) {
    // U+FFFD itself is a character like any other.
    const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbd";
    DialogueRenderer r;
    r.push("\xc3\x89lise", text);
    EXPECT_EQ(r.text(), U"a\u00e9\u20ac\U0001F600\uFFFD");
    EXPECT_EQ(r.speakerText(), U"\u00c9lise");
}

TEST(ScriptText, TextsUpToTheLimitInCharactersAreTakenAndLongerOnesRefused) {
    // Two-byte characters: the limit counts characters, not bytes.
    const std::string atLimit = repeat("\xc3\xa9", Limit);
    for (const Where& w : places) {
        SCOPED_TRACE(w.name);
        DialogueRenderer r;
        EXPECT_NO_THROW(w.push(r, atLimit));

        for (std::size_t length : {Limit + 1, std::size_t{16} << 20}) {
            SCOPED_TRACE(length);
            DialogueRenderer refused;
            showBefore(refused);
            try {
                w.push(refused, repeat(length > Limit + 1 ? "x" : "\xc3\xa9", length));
                ADD_FAILURE() << "accepted";
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), std::string(w.what) + " holds at most 65536 characters, but this one has " +
                                                     std::to_string(length));
            }
            expectBeforeKept(refused);
        }
    }
}

}  // namespace
